/*
 * Plugs the pathogen side into the shared replicate loop, for both the truth and the files loaded.
 * The closing false resets the environment count to 0 after the truth capture, even when the
 * experiment has several environments.
 */
#include "simulation/SimuTest_HPI_P.h"

#include "population/data_creator.h"
#include "simulation/SimuTest_HPI.h"
#include "simulation/simu_HPI.h"

SimuTest_HPI_P::SimuTest_HPI_P(long replicates) : SimuTest(replicates) {}

SimuTest_HPI_P::SimuTest_HPI_P() = default;

SimuTest_HPI_P::~SimuTest_HPI_P() = default;

void SimuTest_HPI_P::Run(const std::string& param_file, const std::string& result_file)
{
    // The pathogen study reads no environment columns.
    RunHPIReplicates(
        *this, param_file, result_file,
        [this](const simu_HPI& s) { SimuTest::GetParInfo(s._pathogen); },
        [](const simu_HPI& s) {
            return data_creator::malloc_data(0, s._pathogen_map_file, s._pathogen_data_file);
        },
        false);
}
