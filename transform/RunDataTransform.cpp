/*
 * Runs a question-and-answer dialogue on a pair of streams, makes one conversion from the answers
 * and prints a report. The answers are read strictly in prompt order, and the first two decide
 * whether a cross file is asked for and which converter method runs. Bad or absent answers leave
 * as thrown std::string objects, so a handler for std::exception does not catch them.
 */
#include "transform/RunDataTransform.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "population/data_text.h"
#include "transform/DataTransform.h"

namespace {

// One answer word; a carriage return of a piped answer file is not part of
// it.
std::string read_word(std::istream& in, const char* what)
{
    std::string word;
    // Extraction stops at white space, so a file name with a blank in it is split and its second
    // part answers the next prompt.
    if (!(in >> word)) {
        std::ostringstream os;
        os << "End of input: no " << what << " given!";
        throw os.str();
    }
    while (!word.empty() && word.back() == '\r') word.pop_back();
    return word;
}

long read_choice(std::istream& in, const char* what)
{
    const std::string word = read_word(in, what);
    // The whole word is tested before it is converted, so text such as "abc" throws instead of
    // becoming a number. The range is not tested here: 7 passes as a choice.
    if (!data_text::is_integer(word)) {
        std::ostringstream os;
        os << "Invalid answer \"" << word << "\" for the " << what << ": a number is expected!";
        throw os.str();
    }
    return data_text::leading_long(word);
}

}  // namespace

void RunDataTransform()
{
    RunDataTransform(std::cin, std::cout);
}

void RunDataTransform(std::istream& in, std::ostream& out)
{
    const std::string stars(78, '*');
    out << stars << "\n" << std::string(21, ' ') << "Tessellan-DataTransform-0.1B\n" << stars << "\n";
    out << "Choose 0 for data from GeneNetwork database;\n";
    out << "Choose 1 for data from Jackson Lab;\n";
    out << "Choose 2 for eQTG data;" << std::endl;
    const long kind = read_choice(in, "kind of data");
    long rix = 1;
    if (kind == 0) {
        out << "Choose 0 for RIX cross;\n";
        out << "Choose 1 for the others;" << std::endl;
        rix = read_choice(in, "choice of RIX cross");
    }
    // Only the answers 0 and 0 select the cross conversion; kind 0 with rix 5 takes the normal
    // path.
    const bool crosses = kind == 0 && rix == 0;

    out << "Please input the orginal data file: " << std::flush;
    const std::string genotypeFile = read_word(in, "original data file");
    std::string crossFile;
    if (crosses) {
        out << "Please input the file of RIX cross information: " << std::flush;
        crossFile = read_word(in, "file of RIX cross information");
    }
    out << "Please input the trait data file: " << std::flush;
    const std::string traitFile = read_word(in, "trait data file");
    out << "Please input the name of file to save the map file in Tessellan format: " << std::flush;
    const std::string mapFile = read_word(in, "name of the map file");
    out << "Please input the name of file to save the data file in Tessellan format: " << std::flush;
    const std::string dataFile = read_word(in, "name of the data file");

    out << "\nComputing ......" << std::endl;
    auto converter = std::make_unique<DataTransform>();
    if (crosses)
        converter->TransformRIX(kind, genotypeFile, crossFile, mapFile, dataFile);
    else
        converter->TransformNormal(kind, genotypeFile, traitFile, mapFile, dataFile);
    // The results are copied, not referenced, because the converter is destroyed before the report
    // is printed.
    const std::vector<std::string> keys = converter->KeysToComplete();
    const long odd = converter->oddCells;
    const std::string firstOdd = converter->firstOddCell;
    const long firstOddLine = converter->firstOddLine;
    const std::vector<std::string> dropped = converter->droppedObs;
    converter.reset();

    out << "\nComputation complete!\n";
    out << "Before the files can be mapped, complete in the data file \"" << dataFile << "\" the keys ";
    // The separator goes before each key: three keys print as "a, b and c", two as "a and b", one
    // alone.
    for (std::size_t i = 0; i < keys.size(); ++i)
        out << (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") << keys[i];
    out << ".\n";
    if (odd > 0)
        out << odd << " genotype cell(s) of \"" << genotypeFile
            << "\" held no code that the file defines (the first \"" << firstOdd << "\", line "
            << firstOddLine << "); they are written as \".\", the missing genotype.\n";
    if (!dropped.empty()) {
        // A few names are enough to recognise them (the parents, the F1).
        const std::size_t shown = dropped.size() < 5 ? dropped.size() : 5;
        out << dropped.size() << " observation(s) of \"" << traitFile << "\" name no genotype of \""
            << genotypeFile << "\" and are left out of the data file:";
        for (std::size_t i = 0; i < shown; ++i) out << (i ? ", \"" : " \"") << dropped[i] << "\"";
        // With 7 dropped names, 5 are listed and " and 2 more" follows; with 5 or fewer nothing is
        // added. As shown never exceeds the size, the unsigned subtraction cannot wrap.
        if (shown < dropped.size()) out << " and " << dropped.size() - shown << " more";
        out << ".\n";
    }
    out << std::flush;
}
