// The population factory's composite forms (several populations on one map;
// host and pathogen).  Not available in this build yet: they fail with a
// clear message before loading anything.
#include "population/data_creator.h"

data* data_creator::malloc_data(long, const std::string&, const std::vector<std::string>&)
{
    throw "Multi-population analysis is not supported yet! data_creator::malloc_data";
}

data* data_creator::malloc_data(const std::string&, const std::string&, const std::string&,
                                const std::string&)
{
    throw "Host-pathogen analysis is not supported yet! data_creator::malloc_data";
}
