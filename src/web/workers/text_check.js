// Whether the first block of a file is text at all: a file without
// triangles whose first bytes are mostly no text (NUL and other control
// bytes, bytes that are no UTF-8) is "Not a text file", a texture or an
// archive renamed, say, and the page never runs it through the pass.

// The bytes looked at.
export const kTextCheckSize = 4096;

// True when more than half of bytes (a Uint8Array, the file's first block)
// are no text. Text is printable ASCII, blanks and line ends (tab, LF, VT,
// FF, CR), the end-of-file byte 0x1A, and whole UTF-8 sequences; Windows-1252
// letters are no UTF-8, but a few of them in a name make no file mostly so.
export function mostlyNotText(bytes) {
  let notText = 0;
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    if ((b >= 0x20 && b < 0x7f) || (b >= 0x09 && b <= 0x0d) || b === 0x1a) {
      ++i;
      continue;
    }
    const length = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    let whole = length > 0 && i + length <= bytes.length;
    for (let k = 1; whole && k < length; ++k) whole = (bytes[i + k] & 0xc0) === 0x80;
    if (whole) {
      i += length;
    } else {
      ++notText;
      ++i;
    }
  }
  return notText * 2 > bytes.length;
}
