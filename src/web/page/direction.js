// The direction a batch is converted in, as the radios name="direction"
// choose it: "auto" (each file by its flavour), "-hl" or "-source".
const radios = () => document.querySelectorAll('input[name="direction"]');

export function chosenDirection() {
  return document.querySelector('input[name="direction"]:checked').value;
}

// fn() hears every change of the choice.
export function watchDirection(fn) {
  for (const radio of radios()) radio.addEventListener("change", fn);
}
