#pragma once
// Hooks the delivery-note query list into the main window.
void RegisterSaleQuery();
