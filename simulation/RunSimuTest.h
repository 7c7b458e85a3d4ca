// The drivers of the power studies, for the program's entry: RunSimuTest
// runs the single- or multi-population study from an argument list,
// RunSimuTest_HPI one of the three host-pathogen studies.  Both use the
// settings as they stand (permutations, the detection level g_SL_effect and
// the mapping settings).  Free functions without state; every failure
// leaves as an exception for the entry to report.
#pragma once

#include <string>
#include <vector>

// The number of replicates of a study: the whole text (blanks aside) must be
// a whole number 0 or above; anything else throws a text naming it.
long ParseReplicates(const std::string& text);
// The type of a host-pathogen study: 0 host and pathogen together, 1 the
// host alone, 2 the pathogen alone; anything else throws a text naming it.
long ParseStudyType(const std::string& text);

// Runs a power study from a list in the manner of a process's argument
// vector: [0] not read, [1 .. count-3] the parameter files, [count-2] the
// summary file, [count-1] the number of replicates.  One parameter file
// runs SimuTest::Run, several RunMultiPopu (scored against the first
// file's truth).  A count below 4 throws "More command-line parameters
// required!".
void RunSimuTest(long argc, char** argv);
void RunSimuTest(const std::vector<std::string>& args);

// Runs one host-pathogen power study of the given number of replicates:
// type 0 SimuTest_HPI (host and pathogen mapped together), 1 SimuTest_HPI_H
// (the host alone), 2 SimuTest_HPI_P (the pathogen alone); another type
// throws "Invalid option! RunSimuTest_HPI".
void RunSimuTest_HPI(const std::string& param_file, const std::string& result_file, long type,
                     long replicates);
