// The engine a batch is ported to, as the radios name="target" choose it:
// "source" (Port to Source: HL1 files converted as with -hl) or "hl1" (Port
// to HL1: Source files converted as with -source); none until chosen. The
// target last chosen by hand is kept where the browser keeps local storage
// for the page, and checked again when it opens; a target the page chooses
// itself is not kept, and the note beside the radios says why.
const radios = [...document.querySelectorAll('input[name="target"]')];
const note = document.getElementById("target-note");
const kKept = "quorvel.target";

export function chosenTarget() {
  return radios.find((radio) => radio.checked)?.value ?? null;
}

// Checks target, as the page chose it for the reason why; fn of watchTarget
// hears it as a change.
let onChange = () => {};
export function chooseTarget(target, why) {
  note.textContent = why;
  if (chosenTarget() === target) return;
  radios.find((radio) => radio.value === target).checked = true;
  onChange(target);
}

// Says why the target is as it is, or that it is to be chosen.
export function explainTarget(why) {
  note.textContent = why;
}

// Asks for a target, where none is chosen.
export function askForTarget() {
  note.textContent = "Choose the engine to port to first: Port to Source or Port to HL1.";
  radios[0].focus();
}

// fn(target) hears every change of the target, by hand or by the page.
export function watchTarget(fn) {
  onChange = fn;
}

// The radios are off while a run goes on: a batch goes to one target.
export function lockTarget(locked) {
  for (const radio of radios) radio.disabled = locked;
}

for (const radio of radios) {
  radio.addEventListener("change", () => {
    note.textContent = "";
    try {
      localStorage.setItem(kKept, radio.value);
    } catch (error) {
      // No storage for this page (opened from disk in some browsers): the
      // choice lasts as long as the page.
    }
    onChange(radio.value);
  });
}

try {
  const kept = localStorage.getItem(kKept);
  const radio = radios.find((r) => r.value === kept);
  if (radio) radio.checked = true;
} catch (error) {
  // As above: nothing kept.
}
