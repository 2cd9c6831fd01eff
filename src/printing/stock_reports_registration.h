#pragma once
// Plugs the stock-in statistics and the stock summary into the main window.
void RegisterStockReports();
