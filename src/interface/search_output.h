// The front end's side of the search's report: the thinking lines, notes and
// status the search hands out go to the existing printers (console, xboard or
// UCI), and its poll reads and handles the input lines that wait.
#pragma once

// Installs the front end's hooks in search_report (search/report.h), the
// suites' per-iteration record left silent. Start-up and every reset of the
// engine's state do this.
void install_search_output();
