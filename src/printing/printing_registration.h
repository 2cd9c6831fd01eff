#pragma once
// Plugs the print windows into the main window's ribbon: the print style list (打印配置).
void RegisterPrinting();
