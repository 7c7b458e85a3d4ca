// SimuTest_HPI_H: the power study of the host alone in a host-pathogen
// experiment.  Each replicate simulates the host-pathogen experiment
// (simu_HPI) and maps the host's map and data files alone; the truth is the
// host's QTL and pairs, while the pathogen's effects and the interactions are
// part of the phenotype without being scored.  Scoring and the summary are
// the base's.  One object serves one study: construct, Run once, destroy.
// Run is not virtual: it hides the base's and is called on this type.
#pragma once

#include <string>

#include "simulation/SimuTest.h"

class SimuTest_HPI_H : public SimuTest {
public:
    explicit SimuTest_HPI_H(long replicates);
    SimuTest_HPI_H();
    ~SimuTest_HPI_H() override;

    void Run(const std::string& param_file, const std::string& result_file);
};
