// One small driver API over the browser engines that the page is tested in,
// so that one test file runs in each (engines.test.mjs). Each engine is
// Debian's own browser, driven by a client from npm that downloads nothing:
//   chromium             Chromium through playwright-core (harness.mjs),
//                        with WebGL through SwiftShader
//   chromium-page-reads  the same, with every read in a worker refused, as
//                        WebKit refuses them for a page opened from disk
//   firefox              firefox-esr, headless, through puppeteer-core over
//                        WebDriver BiDi (with a display, Xvfb, for WebGL:
//                        headless without one it has none)
//   webkit               WebKitGTK's MiniBrowser through WebKitWebDriver and
//                        selenium-webdriver (needs a display: Xvfb)
//   wpe                  WPE WebKit's cog, headless, through WPEWebDriver and
//                        selenium-webdriver: a WebKit without WebAssembly SIMD
// A session is one page: evaluate(fn, arg) runs fn(arg) in it and gives
// back its result (awaited, as JSON); waitFor(fn, arg, timeout) until fn
// gives a true value; setFiles and click on a CSS selector; problems(): the
// console errors and warnings and page errors seen; requests(): the URLs the
// page asked for, or null where the driver does not tell.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createServer } from "node:net";
import puppeteer from "puppeteer-core";
import { WebDriver, Capabilities, By } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import * as harness from "./harness.mjs";

export const kEngines = ["chromium", "chromium-page-reads", "firefox", "webkit", "wpe"];

// Put before the script of each worker that the page starts: the worker's
// FileReaderSync refuses every read, as WebKit's does for a page opened from
// disk, so that the page must read for it. The page makes its workers from
// Blobs of type text/javascript.
function refuseWorkerReads() {
  const refuse = "self.FileReaderSync = class { readAsArrayBuffer() { throw new DOMException('refused', 'NotReadableError'); } };\n";
  const RealBlob = window.Blob;
  window.Blob = class Blob extends RealBlob {
    constructor(parts = [], options = {}) {
      super(options.type === "text/javascript" ? [refuse, ...parts] : parts, options);
    }
  };
}

// The page's console, where the driver cannot read it: errors and warnings
// logged, page errors and refusals of the page's policy, from the moment
// this runs (after the page loaded), on the page itself, not in its workers.
function watchConsole() {
  window.quorvelProblems = [];
  for (const level of ["error", "warn"]) {
    const real = console[level].bind(console);
    console[level] = (...args) => {
      window.quorvelProblems.push(`${level}: ${args.join(" ")}`);
      real(...args);
    };
  }
  addEventListener("error", (event) => window.quorvelProblems.push(`page error: ${event.message}`));
  addEventListener("securitypolicyviolation", (event) =>
    window.quorvelProblems.push(`refused by the policy: ${event.violatedDirective} ${event.blockedURI}`));
}

// Debian's MiniBrowser, in the folder of the machine's multiarch triplet.
function miniBrowser() {
  const found = fs.readdirSync("/usr/lib").map((dir) => `/usr/lib/${dir}/webkit2gtk-4.1/MiniBrowser`).find(fs.existsSync);
  if (!found) throw new Error("MiniBrowser is missing: install webkit2gtk-driver");
  return found;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Polls fn(arg) in the page until it gives a true value.
async function poll(evaluate, fn, arg, timeout) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function launchChromium(refuseReads) {
  const browser = await harness.start({ webgl: true });
  return {
    version: `Chromium ${browser.version()}`,
    async open(url) {
      const { context, page, watch } = await harness.openPage(url, refuseReads ? { init: refuseWorkerReads } : {});
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: async (fn, arg, timeout = 60000) => (await page.waitForFunction(fn, arg, { timeout, polling: 100 })).jsonValue(),
        setFiles: (selector, files) => page.setInputFiles(selector, files),
        click: (selector) => page.click(selector),
        problems: async () => watch.errors,
        requests: async () => watch.requests,
        close: () => context.close(),
      };
    },
    close: () => harness.stop(),
  };
}

async function launchFirefox() {
  await harness.startServer();
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: process.env.QUORVEL_FIREFOX ?? "/usr/bin/firefox-esr",
    headless: true,
  });
  return {
    version: `Firefox ${(await browser.version()).replace(/^firefox\//i, "")}`,
    async open(url) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const problems = [];
      const requests = [];
      page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warn") problems.push(`${message.type()}: ${message.text()}`);
      });
      page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
      page.on("request", (request) => requests.push(request.url()));
      await page.goto(url);
      const evaluate = (fn, arg) => page.evaluate(fn, arg);
      return {
        evaluate,
        waitFor: (fn, arg, timeout = 60000) => poll(evaluate, fn, arg, timeout),
        setFiles: async (selector, files) => (await page.$(selector)).uploadFile(...files),
        click: (selector) => page.click(selector),
        problems: async () => problems,
        requests: async () => requests,
        close: () => context.close(),
      };
    },
    async close() {
      await browser.close();
      harness.stopServer();
    },
  };
}

// WebKitWebDriver or WPEWebDriver, started here on a free port, and its
// browser: one session a page, since each session is a browser of its own.
async function launchWebKit(engine) {
  await harness.startServer();
  const wpe = engine === "wpe";
  const port = await freePort();
  // The driver leads a process group of its own, which its browsers join:
  // the end kills the whole group, whatever state a failed test left.
  const driver = spawn(wpe ? "WPEWebDriver" : "WebKitWebDriver", [`--port=${port}`], { stdio: "ignore", detached: true });
  const exited = new Promise((resolve) => driver.once("exit", resolve));
  const killGroup = () => {
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {
      // The group has ended already.
    }
  };
  process.once("exit", killGroup);
  const server = `http://127.0.0.1:${port}`;
  const capabilities = wpe
    ? { browserName: "cog", "wpe:browserOptions": { binary: "cog", args: ["--automation", "--platform=headless"] } }
    : { browserName: "MiniBrowser", "webkitgtk:browserOptions": {
      binary: process.env.QUORVEL_MINIBROWSER ?? miniBrowser(),
      args: ["--automation"] } };
  const newSession = async () => {
    for (let tries = 0; ; tries++) {
      try {
        return await WebDriver.createSession(new Executor(new HttpClient(server)), new Capabilities(capabilities));
      } catch (error) {
        // The driver is still starting.
        if (tries > 50) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  };
  // Sessions not yet closed, each a browser of its own. The driver allows one
  // at a time: a page that a failed test left open is quit before the next
  // opens. A browser that no longer answers does not hold anything up: each
  // quit is given a time, and then the process group is killed at the end.
  const sessions = new Set();
  const quit = (session) => {
    sessions.delete(session);
    return Promise.race([session.quit().catch(() => {}), new Promise((resolve) => setTimeout(resolve, 15000).unref())]);
  };
  const first = await newSession();
  const named = (await first.getCapabilities());
  const version = `${wpe ? "WPE WebKit" : "WebKitGTK"} ${named.get("browserVersion")}`;
  await first.quit();
  return {
    version,
    async open(url) {
      for (const left of sessions) await quit(left);
      const session = await newSession();
      sessions.add(session);
      await session.get(url);
      const evaluate = (fn, arg) => session.executeScript(`return (${fn})(arguments[0]);`, arg);
      await evaluate(watchConsole);
      return {
        evaluate,
        waitFor: (fn, arg, timeout = 60000) => poll(evaluate, fn, arg, timeout),
        setFiles: (selector, files) => session.findElement(By.css(selector)).sendKeys(files.join("\n")),
        click: (selector) => session.findElement(By.css(selector)).click(),
        problems: () => evaluate(() => window.quorvelProblems),
        requests: async () => null,
        close: () => quit(session),
      };
    },
    async close() {
      for (const session of sessions) await quit(session);
      killGroup();
      await exited;
      harness.stopServer();
    },
  };
}

export async function launchEngine(engine) {
  if (engine === "chromium" || engine === "chromium-page-reads") return launchChromium(engine === "chromium-page-reads");
  if (engine === "firefox") return launchFirefox();
  if (engine === "webkit" || engine === "wpe") return launchWebKit(engine);
  throw new Error(`QUORVEL_ENGINE must be one of ${kEngines.join(", ")}, not ${engine}`);
}
