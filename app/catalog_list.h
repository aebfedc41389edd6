#pragma once

// vellmora --list: the catalogue for the command line and for shell completion, one entry a
// line: its base name, title and description, tab-separated, in UTF-8 as the menu shows them, and
// "installed" after the entry whose pair the drive boots now (each of its files equal to its root
// start-up file up to the first 1Ah, as an installation would leave them).

namespace vellmora::app {

// Lists on standard output; 0, or 1 with the reason on standard error when the catalogue cannot
// be read (the same lines as after the menu's missing-catalogue message).
int ListCatalog();

// The base names alone, one a line, for the shell's completion: nothing of the drive is read but
// the catalogue.
int ListBaseNames();

}  // namespace vellmora::app
