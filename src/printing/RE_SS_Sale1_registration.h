#pragma once
// Registers the four statistics windows of delivery notes and their material lines.
void RegisterSaleStatistics();
