// DataTransform: the converter of genotype and trait data exported from
// outside sources into the program's own map and data files.  It reads one
// genotype file of one of three kinds (kind 0: the ".geno" file of the
// GeneNetwork genotype database; kind 1: a Jackson Lab genotype file; kind 2:
// an eQTG file, which adds a gene name to each marker), then either a trait
// matrix (TransformNormal) or a list of crosses between recombinant inbred
// strains whose genotypes it derives from their parents (TransformRIX), and
// writes the map file and the data file.  One object serves one conversion:
// the console creates it empty, runs one of the two operations on it and
// releases it; after an error it is partly filled and not used again.
//
// The files it writes leave the population type, environment and
// replication keys empty (the user fills them in, KeysToComplete lists
// them).  Both output names are checked before any input is read (never the
// name of an input, never the two the same); both files are written under
// temporary names and appear together only when both are complete.  The map
// is checked before anything is written: positions must not decrease within
// a chromosome, neighbours may lie at most 200 cM apart, and every
// chromosome must keep at least two markers.
// Failures are exceptions: a std::string when the text names a file, line
// or value, a constant string otherwise ("Invalid Data!" for a kind that is
// not accepted).
//
// A chromosome is identified by its token as the file writes it ("X", "Y",
// "MT", "19"); `chr` keeps the number at the start of the token (0 for a
// named chromosome), `chrNames` the token itself, and every decision about
// chromosome changes (merging, distances) is taken on the token.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class DataTransform {
public:
    DataTransform();
    virtual ~DataTransform();

    DataTransform(const DataTransform&) = delete;
    DataTransform& operator=(const DataTransform&) = delete;

    // Genotypes of the kind (0, 1 or 2) plus a trait matrix into the map and
    // data files.  Any other kind throws "Invalid Data!" before a file is
    // read or created.
    void TransformNormal(long kind, const std::string& genotypeFile, const std::string& traitFile,
                         const std::string& mapFile, const std::string& dataFile);
    // Genotypes of recombinant inbred strains (kind 0) turned into the
    // genotypes of the crosses of the cross file; no traits.  Kind 1 (no
    // parent codes, one row per individual) is refused with a message; any
    // other kind throws "Invalid Data!".
    void TransformRIX(long kind, const std::string& genotypeFile, const std::string& crossFile,
                      const std::string& mapFile, const std::string& dataFile);

    // Writes both files from the fields (the names checked, the map checked,
    // both committed together).
    void SaveFile(const std::string& mapFile, const std::string& dataFile);
    // The marker part of the data file: marker codes, "*MarkerBegin*" and
    // the genotype records.  For kinds 0 and 2 a cell that is not one of the
    // parent or heterozygote codes (the unknown code, ".", or a stray value
    // such as "#N/A") is written as ".", the missing genotype.
    void OMkData(std::ostream& out) const;

    // Readers (see the file layouts in DataTransform.cpp).  Each genotype
    // reader ends by deriving `intervals`.
    void ReadGNKFile(const std::string& file);
    void Read_eQTG_File(const std::string& file);
    void ReadJaxFile(const std::string& file);
    void ReadTraitData(const std::string& file);
    // Needs a kind-0 genotype file read before it.
    void ReadRIXCrossInfo(const std::string& file);
    // Per chromosome in order of appearance: 0, then each marker's distance
    // from the one before it.
    void ConstrDstMat();

    // The keys of the written data file that the user must complete before
    // the files can be mapped, each with what it needs, in file order.
    std::vector<std::string> KeysToComplete() const;

    bool isEqtg = false;
    long kind = 0;
    // Kinds 0 and 2: one row per marker, one code per strain; kind 1: one row
    // per individual, one code per marker; after the cross derivation one
    // row per marker, one code per cross.
    std::vector<std::vector<std::string>> geno;
    // First parent ("@mat:"), second parent ("@pat:"), heterozygote
    // ("@het:"); kinds 0 and 2 only.
    std::vector<std::string> codes;
    std::vector<long> chr;
    std::vector<std::string> markers;
    std::vector<double> pos;
    std::vector<std::vector<double>> intervals;
    std::vector<std::string> strains;
    std::vector<std::string> obs;
    std::vector<std::string> traits;
    std::vector<std::vector<std::string>> traitValues;   // by trait, then observation
    std::vector<std::pair<long, long>> crosses;          // 0-based parent strains
    std::vector<std::string> genes;                      // kind 2 only

    // The chromosome token of each marker.
    std::vector<std::string> chrNames;
    // The unknown-genotype code ("@unk:"); empty when the file gives none.
    std::string unknownCode;
    // Genotype cells of the genotype file (kinds 0 and 2) holding none of
    // the parent, heterozygote or unknown codes nor ".", which are written
    // as "."; the first of them and its line, for the console's report.
    long oddCells = 0;
    std::string firstOddCell;
    long firstOddLine = 0;
    // Observations of the trait matrix whose names are none of the genotype
    // names (without regard to case, as the data reader matches them; the
    // parents and F1 of a trait matrix, for instance): the data reader
    // refuses such an observation, and it has no genotype to map with, so it
    // is left out of the data file and named by the console.
    std::vector<std::string> droppedObs;

private:
    // The genotype-database layout shared by kinds 0 and 2 (eqtg: a gene
    // column before the strains).
    void ReadDatabaseFile(const std::string& file, bool eqtg);
    // Refuses a map the program's own map reader would refuse: a position
    // below the one before it on one chromosome, neighbours more than 200 cM
    // apart, a chromosome of one marker.
    void CheckMap() const;
    void WriteMap(std::ostream& out) const;
    void WriteData(std::ostream& out) const;
    // One conversion: checks both output names and proves them writable,
    // reads the inputs, checks the map, writes both files and commits them
    // together.
    void Convert(const std::string& mapFile, const std::string& dataFile,
                 const std::vector<std::string>& inputs, const std::function<void()>& read);
    // Refuses output names that are inputs or that are the same file.
    void CheckOutputNames(const std::string& mapFile, const std::string& dataFile,
                          const std::vector<std::string>& inputs) const;
    bool SameChromosome(std::size_t a, std::size_t b) const;
    // Moves the observations without a genotype from obs and traitValues to
    // droppedObs; refuses a trait matrix none of whose observations is a
    // genotype.
    void DropObsWithoutGenotype(const std::string& traitFile);

    std::string _genoFile;   // the genotype file read, for messages
};
