#pragma once
// The program's assembly: every subsystem plugs its windows, hooks and editors into the main
// window here, once, for the program and for the tests that check nothing is left unplugged.
void RegisterAllWindows();
