#pragma once

// The process entry: prepares the process, hands over to a running instance or
// starts the main window, runs the event loop and tears down in a fixed order.
int runApplication(int argc, char *argv[]);
