#pragma once
// Plugs the stock-in entry frame into the bill hosts and registers the 入库开单 window.
void RegisterStockIn();
