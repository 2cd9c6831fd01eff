#pragma once
// Registers the mix-ratio template list with the main window (its ribbon item 配比模板).
void RegisterMatchno();
