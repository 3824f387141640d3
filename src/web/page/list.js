// The list of files (#list): one item a record (state.js), with its name and
// path, its flavour, a progress bar, what happened to it, its result and its
// own buttons, kept in step with the record. The hooks that tests and
// scripts may rely on are data attributes of its li: data-flavour once
// examined; data-direction, data-rewritten and, after -source, data-blended
// and data-dropped after a pass; data-seconds, how long its conversion took.
// Its button "View" opens the view of a file with triangles (of either
// flavour, or of ten-number lines).
import { batch, watch } from "./state.js";
import { directionWarning, flavourText, formatBytes, formatWeight } from "./reports.js";
import { chosenDirection, watchDirection } from "./direction.js";

const list = document.getElementById("list");
const items = new Map();  // record -> {item, progress, flavour, warning, state, buttons, link, url}
const kStatuses = ["waiting", "converting", "done", "unchanged", "skipped", "failed", "cancelled"];
let nextNameId = 1;
let onAction = () => {};

// fn(record, action) hears the buttons of every item: "view", "again"
// (Retry), "other-way" (Convert again) or "remove".
export function onItemAction(fn) {
  onAction = fn;
}

function makeItem(record) {
  const item = document.createElement("li");
  const name = document.createElement("span");
  name.className = "name";
  name.id = `file-name-${nextNameId++}`;
  name.textContent = record.path;
  const progress = document.createElement("progress");
  progress.max = 1;
  progress.value = 0;
  progress.setAttribute("aria-label", `Progress of ${record.path}`);
  const flavour = document.createElement("span");
  flavour.className = "flavour";
  flavour.textContent = "Reading its flavour\u2026";
  const warning = document.createElement("span");
  warning.className = "warning";
  const state = document.createElement("span");
  state.className = "state";
  const buttons = document.createElement("span");
  buttons.className = "buttons";
  for (const [action, text] of [["view", "View"], ["again", "Retry"], ["other-way", "Convert again"], ["remove", "Remove"]]) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = action;
    button.textContent = text;
    // "View" is named so, the file it opens being its description.
    if (action === "view") {
      button.setAttribute("aria-describedby", name.id);
    } else {
      button.setAttribute("aria-label", `${text}: ${record.path}`);
    }
    button.addEventListener("click", () => onAction(record, action));
    buttons.append(button);
  }
  item.append(name, progress, flavour, warning, state, buttons);
  list.append(item);
  items.set(record, { item, progress, flavour, warning, state, buttons, link: null, url: null });
}

// The warning a record shows while it waits to be converted: what its
// conversion in the direction it would go will do, when that is not a plain
// conversion.
function showWarning(record) {
  const parts = items.get(record);
  const waiting = record.status === "waiting" || record.status === "cancelled";
  const direction = record.status === "waiting" && record.queued ? record.queued : chosenDirection();
  const text = waiting && record.flavour ? directionWarning(record.flavour, direction) : null;
  parts.warning.textContent = text ?? "";
  parts.item.classList.toggle("mismatch", Boolean(text));
}

function showFlavour(record) {
  const parts = items.get(record);
  if (record.flavour) {
    parts.item.dataset.flavour = record.flavour;
    parts.flavour.textContent = flavourText(record.flavour, record.tenNumberLines);
  } else if (record.status === "failed") {
    parts.flavour.textContent = "";
  }
}

function showStatus(record) {
  const parts = items.get(record);
  parts.state.textContent = record.text;
  parts.item.classList.remove(...kStatuses);
  parts.item.classList.add(record.status);
  parts.progress.value = record.progress;
  if (record.seconds !== null && record.status !== "waiting") parts.item.dataset.seconds = String(record.seconds);
}

// Offers the record's output under its input's name, or takes the offer back.
function showResult(record) {
  const parts = items.get(record);
  parts.link?.remove();
  if (parts.url) URL.revokeObjectURL(parts.url);
  parts.link = null;
  parts.url = null;
  const data = parts.item.dataset;
  for (const key of ["direction", "rewritten", "blended", "dropped"]) delete data[key];
  if (!record.blob) return;
  const { counts, blob } = record;
  data.direction = counts.direction;
  data.rewritten = String(counts.rewritten);
  if (counts.direction === "-source") {
    data.blended = String(counts.blended);
    data.dropped = formatWeight(counts.dropped);
  }
  parts.url = URL.createObjectURL(blob);
  const name = record.path.slice(record.path.lastIndexOf("/") + 1);
  const link = document.createElement("a");
  link.href = parts.url;
  // As an attribute, which engines that do not reflect the property (WPE
  // WebKit) still carry.
  link.setAttribute("download", name);
  link.textContent = `Download ${name}${counts.rewritten === 0 ? ", line ends only" : ""} (${formatBytes(blob.size)})`;
  parts.buttons.before(link);
  parts.link = link;
}

// Which of its own buttons a record offers, by its status and the run.
function showButtons(record) {
  const { buttons } = items.get(record);
  const running = batch.running;
  const finished = record.status === "done" || record.status === "unchanged";
  const show = {
    // A file of ten-number lines is viewed too, each vertex on its parent bone.
    view: record.flavour === "hl1" || record.flavour === "source" || (record.flavour === "neither" && record.tenNumberLines > 0),
    again: !running && (record.status === "failed" || record.status === "cancelled"),
    "other-way": !running && finished,
    remove: record !== running,
  };
  for (const button of buttons.children) button.hidden = !show[button.className];
  if (finished) {
    const otherWay = buttons.querySelector(".other-way");
    const other = record.direction === "-hl" ? "Source to HL1" : "HL1 to Source";
    otherWay.textContent = `Convert again, ${other}`;
    otherWay.setAttribute("aria-label", `Convert ${record.path} again, ${other}`);
  }
}

function removeItem(record) {
  const parts = items.get(record);
  if (parts.url) URL.revokeObjectURL(parts.url);
  parts.item.remove();
  items.delete(record);
}

watch((record, what) => {
  switch (what) {
    case "listed":
      makeItem(record);
      showStatus(record);
      break;
    case "flavour":
      showFlavour(record);
      showWarning(record);
      break;
    case "status":
      showStatus(record);
      showFlavour(record);
      showWarning(record);
      break;
    case "result":
      showResult(record);
      break;
    case "progress":
      items.get(record).progress.value = record.progress;
      return;
    case "removed":
      removeItem(record);
      break;
    case "cleared":
      for (const gone of [...items.keys()]) removeItem(gone);
      break;
    default:
      break;
  }
  for (const shown of items.keys()) showButtons(shown);
});

watchDirection(() => {
  for (const record of items.keys()) showWarning(record);
});
