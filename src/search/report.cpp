/*
 * Holds the single hook record that all search threads share, silent at start.
 */
#include "search/report.h"

search_report_tag search_report{};
