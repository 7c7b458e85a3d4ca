// Writers of the population object's map and data files.  Save dispatches by
// format; the writers themselves are not available in this build yet and
// fail with a clear message rather than leave a partial file.
#include "population/data.h"

void data::Save(long format, const std::string& map, const std::string& data_file)
{
    if (format == 0) {
        save_map_file_TSL(map);
        save_data_file_TSL(data_file);
    } else if (format == 1) {
        save_map_file_Cart(map);
        save_data_file_Cart(data_file);
    }
}

void data::save_map_file_TSL(const std::string&)
{
    throw "Writing map files is not supported yet! data::save_map_file_TSL";
}

void data::save_data_file_TSL(const std::string&)
{
    throw "Writing data files is not supported yet! data::save_data_file_TSL";
}

void data::save_map_file_Cart(const std::string&)
{
    throw "Writing QTL Cartographer map files is not supported yet! data::save_map_file_Cart";
}

void data::save_data_file_Cart(const std::string&)
{
    throw "Writing QTL Cartographer data files is not supported yet! data::save_data_file_Cart";
}
