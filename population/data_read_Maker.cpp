// Readers of the MapMaker/QTL map and data files.  This build does not read
// that format yet: loading such files fails with a clear message.
#include "population/data.h"

void data::read_map_file_Maker(const std::string&)
{
    throw "Reading map files in the MapMaker/QTL format is not supported yet! data::read_map_file_Maker";
}

void data::read_data_file_Maker(const std::string&)
{
    throw "Reading data files in the MapMaker/QTL format is not supported yet! data::read_data_file_Maker";
}
