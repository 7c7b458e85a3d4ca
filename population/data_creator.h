// data_creator: the population factory.  It reads the organism and the
// population type word of a data file (in the chosen input format), creates
// the matching population kind with its population code and crossing steps,
// and lets it load the map and data files.  Stateless: all operations are
// static.  The object returned is newly created and owned by the caller, who
// releases it with delete; on any failure nothing is returned and nothing is
// left allocated.  Formats: 0 own, 1 QTL Cartographer, 2 MapMaker/QTL.
#pragma once

#include <string>
#include <vector>

class data;

class data_creator {
public:
    // One population from one data file on the map file.
    static data* malloc_data(long format, const std::string& mapFile, const std::string& dataFile);
    // Several populations on one map, joined into a multi-population object.
    static data* malloc_data(long format, const std::string& mapFile,
                             const std::vector<std::string>& dataFiles);
    // A host and a pathogen population (own format), joined into one object.
    static data* malloc_data(const std::string& hostMap, const std::string& pathogenMap,
                             const std::string& hostData, const std::string& pathogenData);

    // The population type word of the data file, by the prescan of the format.
    static std::string read_popu_type(long format, const std::string& dataFile);
    static std::string read_popu_type_TSL(const std::string& dataFile);
    static std::string read_popu_type_Cart(const std::string& dataFile);
    static std::string read_popu_type_Maker(const std::string& dataFile);
    // 0 silkworm, 2 any other organism.
    static long ReadOrganismType(const std::string& dataFile);
};
