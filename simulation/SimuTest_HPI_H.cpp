/*
 * Plugs the host side into the shared replicate loop: the truth comes from the experiment's host
 * part, the population from the host's map and data files, and the closing true takes the
 * environment count from the host.
 */
#include "simulation/SimuTest_HPI_H.h"

#include "population/data_creator.h"
#include "simulation/SimuTest_HPI.h"
#include "simulation/simu_HPI.h"

SimuTest_HPI_H::SimuTest_HPI_H(long replicates) : SimuTest(replicates) {}

SimuTest_HPI_H::SimuTest_HPI_H() = default;

SimuTest_HPI_H::~SimuTest_HPI_H() = default;

void SimuTest_HPI_H::Run(const std::string& param_file, const std::string& result_file)
{
    RunHPIReplicates(
        *this, param_file, result_file,
        [this](const simu_HPI& s) { SimuTest::GetParInfo(s._host); },
        [](const simu_HPI& s) {
            return data_creator::malloc_data(0, s._host_map_file, s._host_data_file);
        },
        true);
}
