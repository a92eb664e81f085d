// The client itself, started as main() starts it, with the first-frame probe.
#include "first_frame_probe.h"
#include "layout/app_main.h"

int main(int argc, char* argv[]) { return runApplication(argc, argv); }
