#pragma once

// The application mode of the executable: the tray application with its hot
// keys, menus and windows. Returns the process's exit status.
int runApplication(int argc, char **argv);
