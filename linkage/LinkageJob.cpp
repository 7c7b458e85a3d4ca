/*
 * Carries out one map construction as a straight sequence in which the output names are refused or
 * accepted before the marker data is read, so a bad name costs no computation. Errors leave as
 * exceptions, since nothing here catches them. The builder holds the state from Initialize to the
 * last message.
 */
#include "linkage/LinkageJob.h"

#include <iostream>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/OutputNames.h"
#include "linkage/LinkageCreator.h"

namespace LinkageJob {

void Run(const std::string& marker_file, const std::string& map_file, const std::string& data_file)
{
    OutputNames::RefuseInput(map_file, "map file", {marker_file});
    OutputNames::RefuseInput(data_file, "data file", {marker_file});
    if (OutputNames::SameFile(map_file, data_file)) {
        std::ostringstream os;
        os << "The map file and the data file are one file \"" << map_file
           << "\"; choose two names!";
        throw os.str();
    }
    {
        // Opening both proves they can be written (the data file first, as
        // the writer opens them); the unused temporary files go again at once.
        AtomicOutFile data_probe(data_file, &Linkage::UnableToOpen);
        AtomicOutFile map_probe(map_file, &Linkage::UnableToOpen);
    }

    std::cout << "Reading the marker data file \"" << marker_file << "\" ...\n" << std::endl;
    std::unique_ptr<mk_data> mk;
    std::unique_ptr<Linkage> builder = LinkageCreator::MallocLinkage(marker_file, mk);
    builder->Initialize(mk.get(), map_file, data_file);
    // Initialize has to take over whatever the builder needs, because the marker data is released
    // here, before the computation starts; a pointer kept into it would dangle during Run.
    mk.reset();

    std::cout << "Building the linkage map ...\n" << std::endl;
    builder->Run();
    builder->Putoutfile();
    std::cout << "The map of " << builder->mk_num() << " markers is written to \"" << map_file
              << "\", their marker data to \"" << data_file << "\".\n"
              << std::endl;
}

}  // namespace LinkageJob
