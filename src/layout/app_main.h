#pragma once

// The whole process: the main window, or the image-preview window when the
// first argument is "multi_window". main() only calls it; a start-up
// benchmark starts it the same way.
int runApplication(int argc, char* argv[]);
