// The list of files (#list): one item a record (state.js), kept in step with
// it. A model file (.smd) shows its name, what it is, a progress bar while
// it is examined or converted, what porting it will do or did, its result
// and its own buttons; every other file sits in one compact group at the
// end, "Other files, copied as they are". The hooks that tests and scripts
// may rely on are data attributes of each file's li: data-path; once
// examined data-flavour, and for a file with triangles data-hl1-lines and
// data-source-lines; after a run data-outcome, and for a converted file
// data-direction, data-rewritten and, after -source, data-blended and
// data-dropped; data-seconds, how long its conversion took.
import { batch, delivered, kOutcomes, watch } from "./state.js";
import { flavourText, formatBytes, formatWeight, isModel, planText } from "./reports.js";
import { chosenTarget } from "./target.js";

const list = document.getElementById("list");
const items = new Map();  // record -> {item, progress, flavour, note, state, buttons, link, url}
let nextNameId = 1;
let onAction = () => {};
// More other files than this and their group starts folded.
const kOthersShown = 6;

// The group of other files, made when the first one is listed.
const others = { item: null, details: null, summary: null, list: null, count: 0, open: true, toggled: false };

function othersGroup() {
  if (!others.item) {
    others.item = document.createElement("li");
    others.item.className = "others";
    others.details = document.createElement("details");
    others.summary = document.createElement("summary");
    others.list = document.createElement("ul");
    others.list.setAttribute("aria-label", "Other files");
    others.details.append(others.summary, others.list);
    // Once the user opens or folds it, it stays as they left it.
    others.details.addEventListener("toggle", () => {
      if (others.details.open !== others.open) others.toggled = true;
    });
    others.item.append(others.details);
  }
  list.append(others.item);  // always last
  return others.list;
}

function countOthers(delta) {
  others.count += delta;
  if (!others.item) return;
  others.summary.textContent = `Other files, copied as they are (${others.count})`;
  if (!others.toggled) {
    others.open = others.count <= kOthersShown;
    others.details.open = others.open;
  }
  if (others.count === 0) others.item.remove();
}

// fn(record, action) hears the buttons of every item: "view", "again"
// (Retry) or "remove".
export function onItemAction(fn) {
  onAction = fn;
}

function button(record, action, text, name) {
  const made = document.createElement("button");
  made.type = "button";
  made.className = action;
  made.textContent = text;
  // Named by its text and the file it acts on, in that order, so that the
  // name holds what the button shows.
  made.setAttribute("aria-label", `${text} ${name}`);
  made.addEventListener("click", () => onAction(record, action));
  return made;
}

function makeItem(record) {
  const item = document.createElement("li");
  item.dataset.path = record.path;
  const name = document.createElement("span");
  name.className = "name";
  name.id = `file-name-${nextNameId++}`;
  name.textContent = record.path;
  const state = document.createElement("span");
  state.className = "state";
  const buttons = document.createElement("span");
  buttons.className = "buttons";
  const parts = { item, progress: null, flavour: null, note: null, state, buttons, link: null, url: null };
  if (record.model) {
    parts.progress = document.createElement("progress");
    parts.progress.max = 1;
    parts.progress.value = 0;
    parts.progress.setAttribute("aria-label", `Progress of ${record.path}`);
    parts.flavour = document.createElement("span");
    parts.flavour.className = "flavour";
    parts.flavour.textContent = "Reading what it is\u2026";
    parts.note = document.createElement("span");
    parts.note.className = "plan";
    buttons.append(button(record, "view", "View", record.path), button(record, "again", "Retry", record.path));
    item.append(name, parts.progress, parts.flavour, parts.note, state, buttons);
    list.insertBefore(item, others.item?.isConnected ? others.item : null);
  } else {
    item.className = "other";
    const size = document.createElement("span");
    size.className = "size";
    size.textContent = formatBytes(record.file.size);
    item.append(name, size, state, buttons);
    othersGroup().append(item);
    countOthers(1);
  }
  buttons.append(button(record, "remove", "Remove", record.path));
  items.set(record, parts);
}

// What porting the record will do, or why it was queued again.
function showNote(record) {
  const parts = items.get(record);
  if (!parts.note) return;
  const waiting = record.status === "waiting" || record.status === "cancelled";
  parts.note.textContent = record.again ?? (waiting ? planText(record.flavour, chosenTarget()) : null) ?? "";
  parts.item.classList.toggle("again", record.again !== null);
}

function showFlavour(record) {
  const parts = items.get(record);
  if (!parts.flavour) return;
  const data = parts.item.dataset;
  if (record.flavour) {
    data.flavour = record.flavour;
    if (isModel(record.flavour) || record.flavour === "neither") {
      data.hl1Lines = String(record.hl1Lines);
      data.sourceLines = String(record.sourceLines);
    }
    parts.flavour.textContent = flavourText(record);
  } else if (record.status === "failed") {
    parts.flavour.textContent = "";
  }
}

function showStatus(record) {
  const parts = items.get(record);
  parts.state.textContent = record.text;
  parts.item.classList.remove("waiting", "converting", ...kOutcomes);
  parts.item.classList.add(record.status);
  if (kOutcomes.includes(record.status)) parts.item.dataset.outcome = record.status;
  else delete parts.item.dataset.outcome;
  if (parts.progress) parts.progress.value = record.progress;
  if (record.seconds !== null) parts.item.dataset.seconds = String(record.seconds);
}

// Offers the record's result under its input's name, or takes the offer back.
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
  if (counts) {
    data.direction = counts.direction;
    data.rewritten = String(counts.rewritten);
    if (counts.direction === "-source") {
      data.blended = String(counts.blended);
      data.dropped = formatWeight(counts.dropped);
    }
  }
  parts.url = URL.createObjectURL(blob);
  const name = record.path.slice(record.path.lastIndexOf("/") + 1);
  const link = document.createElement("a");
  link.href = parts.url;
  // As an attribute, which engines that do not reflect the property (WPE
  // WebKit) still carry.
  link.setAttribute("download", name);
  link.textContent = `Download ${name}${counts ? "" : ", as it was"} (${formatBytes(blob.size)})`;
  link.addEventListener("click", () => delivered([record]));
  parts.buttons.before(link);
  parts.link = link;
}

// Which of its own buttons a record offers, by its status and the run.
function showButtons(record) {
  const { buttons } = items.get(record);
  const show = {
    // A model, or a file of ten-number lines, which the view shows on their
    // parent bones.
    view: isModel(record.flavour) || (record.flavour === "neither" && record.tenNumberLines > 0),
    again: !batch.running && (record.status === "failed" || record.status === "cancelled"),
    remove: record.status !== "converting",
  };
  for (const made of buttons.children) made.hidden = !show[made.className];
}

function removeItem(record) {
  const parts = items.get(record);
  if (!parts) return;
  if (parts.url) URL.revokeObjectURL(parts.url);
  parts.item.remove();
  items.delete(record);
  if (!record.model) countOthers(-1);
}

// The control that takes the focus when record's item goes: the first
// control of the next file's item, or of the previous one's at the end
// (those in a folded group of other files show none); the file picker when
// no other item shows one.
export function focusAfter(record) {
  const order = [...items.keys()].sort((a, b) => Number(b.model) - Number(a.model));
  const at = order.indexOf(record);
  const first = (other) => {
    const { item } = items.get(other);
    if (item.closest("details:not([open])")) return null;
    return [...item.querySelectorAll("a, button")].find((c) => !c.hidden) ?? null;
  };
  for (const other of [...order.slice(at + 1), ...order.slice(0, at).reverse()]) {
    const control = first(other);
    if (control) return control;
  }
  return document.getElementById("choose-files");
}

watch((record, what) => {
  // A record that is no longer listed has nothing to show.
  if (record && what !== "listed" && !items.has(record)) return;
  switch (what) {
    case "listed":
      makeItem(record);
      showStatus(record);
      break;
    case "flavour":
      showFlavour(record);
      showNote(record);
      if (items.get(record).progress) items.get(record).progress.value = 0;
      break;
    case "status":
      showStatus(record);
      showFlavour(record);
      showNote(record);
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
  // The buttons hang on the record and on whether a run goes on.
  if (what === "batch") for (const shown of items.keys()) showButtons(shown);
  else if (record && items.has(record)) showButtons(record);
});

// The plans follow the target.
export function showPlans() {
  for (const record of items.keys()) showNote(record);
}
