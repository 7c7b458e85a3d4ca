// Readers of the QTL Cartographer map and data files.  This build does not
// read that format yet: loading such files fails with a clear message.
#include "population/data.h"

void data::read_map_file_Cart(const std::string&)
{
    throw "Reading map files in the QTL Cartographer format is not supported yet! data::read_map_file_Cart";
}

void data::read_data_file_Cart(const std::string&)
{
    throw "Reading data files in the QTL Cartographer format is not supported yet! data::read_data_file_Cart";
}
