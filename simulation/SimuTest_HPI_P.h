// SimuTest_HPI_P: the power study of the pathogen alone in a host-pathogen
// experiment.  Each replicate simulates the host-pathogen experiment
// (simu_HPI) and maps the pathogen's map and data files alone; the truth is the
// pathogen's QTL and pairs, while the host's effects and the interactions are
// part of the phenotype without being scored.  Scoring and the summary are
// the base's.  One object serves one study: construct, Run once, destroy.
// Run is not virtual: it hides the base's and is called on this type.
#pragma once

#include <string>

#include "simulation/SimuTest.h"

class SimuTest_HPI_P : public SimuTest {
public:
    explicit SimuTest_HPI_P(long replicates);
    SimuTest_HPI_P();
    ~SimuTest_HPI_P() override;

    void Run(const std::string& param_file, const std::string& result_file);
};
