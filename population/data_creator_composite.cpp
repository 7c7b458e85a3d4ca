// The population factory's composite forms: several populations on one map,
// and a host with its pathogen.  Every part is loaded with the one-file form;
// on any failure every object loaded so far is released.
#include <memory>

#include "population/MultiPopuData.h"
#include "population/data_HPI.h"
#include "population/data_creator.h"

data* data_creator::malloc_data(long format, const std::string& mapFile, const std::vector<std::string>& dataFiles)
{
    std::vector<std::unique_ptr<data>> popus;
    for (const std::string& file : dataFiles)
        popus.emplace_back(malloc_data(format, mapFile, file));
    std::vector<data*> parts;
    for (const auto& p : popus)
        parts.push_back(p.get());
    // The composite takes the populations over only when it is complete.
    std::unique_ptr<data> multi(new MultiPopuData(format, mapFile, parts));
    for (auto& p : popus)
        p.release();
    return multi.release();
}

data* data_creator::malloc_data(const std::string& hostMap, const std::string& pathogenMap,
                                const std::string& hostData, const std::string& pathogenData)
{
    std::unique_ptr<data> host(malloc_data(0, hostMap, hostData));
    std::unique_ptr<data> pathogen(malloc_data(0, pathogenMap, pathogenData));
    std::unique_ptr<data> joint(new data_HPI());
    // init takes both parts over, also when its checks fail.
    joint->init(host.release(), pathogen.release());
    return joint.release();
}
