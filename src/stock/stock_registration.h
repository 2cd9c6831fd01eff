#pragma once
// Plugs the stock-warning list into the main window.
void RegisterStockWarnings();
