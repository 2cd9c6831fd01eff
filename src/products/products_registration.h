#pragma once
// Plugs the windows of products, categories and dictionaries into the main window and the
// family bases (the category chooser of the lists' batch category change).
void RegisterProducts();
