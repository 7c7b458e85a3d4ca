// The simulation console with the choice of the experiment: it asks for a
// parameter file and whether it describes a single mapping experiment
// (cross_simu) or a host-pathogen interaction experiment (simu_HPI), and
// runs it, writing the files the parameter file names.  A choice other than
// 0 or 1, a word included, is asked again; the end of the input is an
// error.  Free functions without state; every failure leaves as an
// exception for the program entry to report.
#pragma once

#include <iosfwd>

// The dialogue on standard input and output.
void Simu_HPI();
// The same dialogue on the given streams.
void Simu_HPI(std::istream& in, std::ostream& out);
