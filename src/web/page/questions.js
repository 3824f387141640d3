// The page's own questions: a modal dialog with a sentence and its buttons,
// each button's value the answer. The last button's answer (Cancel, Keep
// the list) changes nothing: it has the focus at first, so that Enter
// loses nothing, and Escape answers with it.

// Asks the question of the dialog #id in words text; resolves to the value
// of the button pressed.
export function ask(id, text) {
  const dialog = document.getElementById(id);
  const buttons = [...dialog.querySelectorAll("button")];
  dialog.querySelector("p").textContent = text;
  return new Promise((resolve) => {
    const answer = (value) => {
      for (const button of buttons) button.onclick = null;
      dialog.oncancel = null;
      if (dialog.open) dialog.close();
      resolve(value);
    };
    for (const button of buttons) button.onclick = () => answer(button.value);
    dialog.oncancel = (event) => {
      event.preventDefault();
      answer(buttons.at(-1).value);
    };
    dialog.showModal();
    buttons.at(-1).focus();
  });
}
