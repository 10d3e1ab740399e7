// Analysis mode: search the current position without end and follow the user.
#pragma once

int analyse();
int analyse_exit();
// True from "analyze" to "exit", also while a command runs between two searches.
bool analysis_mode();
// 1: analyse again, 0: the mode has been left.
int do_analyse();
void update_analysis_stats(int move_no, int cur_index, int depth);
void post_analysis_update();
