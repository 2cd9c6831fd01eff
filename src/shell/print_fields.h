#pragma once
// The select lists with Chinese aliases that the print data and the report templates share.
// The aliases are the templates' field names: changing one breaks every template using it.
void BuildPrintFieldLists();
