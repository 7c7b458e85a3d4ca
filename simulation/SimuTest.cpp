/*
 * Holds the steps of a power study that do not depend on how a replicate is simulated: mapping a
 * population, collecting its detections, scoring them and writing the summary. A replicate loop
 * opens the summary, fills the truth lists in replicate 0, sets the environment count and calls
 * MapReplicate for each k. Detections gather in one slot per replicate, and WriteSummary scores
 * them all at the end. The environment count must be set before a table is read, because it is
 * passed to the table reader.
 */
#include "simulation/SimuTest.h"

#include <algorithm>
#include <iostream>
#include <ostream>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/OutputNames.h"
#include "frontend/MCIM_creator.h"
#include "mapping/MCIM.h"
#include "population/data.h"

using EffectTable::Table;

SimuTest::SimuTest(long replicates) : _simu_times(replicates)
{
    if (replicates < 0) {
        std::ostringstream os;
        os << "Invalid number of replicates " << replicates << " for the power study! SimuTest";
        throw os.str();
    }
}

SimuTest::SimuTest() : SimuTest(100) {}

SimuTest::~SimuTest() = default;

// The count given to the constructor is lost: a study built for 20 replicates has 100 after this
// call.
void SimuTest::Init()
{
    _simu_times = 100;
    _env_col_n = 0;
    _true_QTL.clear();
    _true_epi.clear();
    _dtct_QTL.clear();
    _dtct_epi.clear();
    _QTL_seen.clear();
    _epi_seen.clear();
    _QTL_stat = PowerStats::Summary();
    _epi_stat = PowerStats::Summary();
}

void SimuTest::MapReplicate(long k, std::unique_ptr<data> popu)
{
    // The factory refuses a population kind without a model, naming it.
    std::unique_ptr<MCIM> model(MCIM_creator::maclloc_MCIM(popu.get()));
    if (!model) {
        std::ostringstream os;
        os << "No mapping model for the simulated population of type "
           << MCIM_creator::popu_type_name(popu->popu_type()) << "! SimuTest";
        throw os.str();
    }
    // If no model came back, the throw above frees the population through popu. From here on
    // release prevents a second delete, and popu must not be used again.
    popu.release();  // the model's selector owns it now
    model->implement(g_PermuTimes);
    std::cout << "The " << k + 1 << "th computation complete!" << std::endl;
    // The tables belong to the model, so they are read before it is destroyed at the end of this
    // method.
    GetQTLResInfo(k, *model);
    GetEpiResInfo(k, *model);
    std::cout << "The " << k + 1 << "th result reading complete!" << std::endl;
}

namespace {

const std::vector<std::string>& first_trait(const std::vector<std::vector<std::string>>& tables)
{
    // The result is a reference, so the empty list must outlive the call, hence static. A model
    // without tables is then read as a replicate without lines.
    static const std::vector<std::string> none;
    return tables.empty() ? none : tables[0];
}

}  // namespace

void SimuTest::GetQTLResInfo(long k, const MCIM& model)
{
    GetQTLResInfo(k, first_trait(model._QTL_eff_lines));
}

void SimuTest::GetEpiResInfo(long k, const MCIM& model)
{
    GetEpiResInfo(k, first_trait(model._epi_eff_lines));
}

void SimuTest::GetQTLResInfo(long k, const std::vector<std::string>& lines)
{
    read_table(Table::QTL, k, lines);
}

void SimuTest::GetEpiResInfo(long k, const std::vector<std::string>& lines)
{
    read_table(Table::Pair, k, lines);
}

// Shared reader of both tables: the table kind selects the seen flags and the store, so QTL and
// pair results stay apart. Detections are appended, so reading the same replicate twice would
// store its detections twice.
void SimuTest::read_table(Table table, long k, const std::vector<std::string>& lines)
{
    // Checked before the store is touched, since k becomes an index and a size below. With 100
    // replicates k runs from 0 to 99, while the message counts from 1.
    if (k < 0 || k >= _simu_times) {
        std::ostringstream os;
        os << "Replicate " << k + 1 << " is not one of the " << _simu_times
           << " replicates of the power study! SimuTest";
        throw os.str();
    }
    std::ostringstream where;
    where << "Replicate " << k + 1 << ", " << (table == Table::QTL ? "QTL" : "epistasis")
          << " effect table of the first trait";
    std::vector<EffectTable::Detection> found =
        EffectTable::ReadTable(table, lines, _env_col_n, g_SL_effect,
                               table == Table::QTL ? _QTL_seen : _epi_seen, where.str());
    // The stores grow with the replicates run, whatever N is.
    std::vector<std::vector<EffectTable::Detection>>& store =
        table == Table::QTL ? _dtct_QTL : _dtct_epi;
    // Reading k = 2 into an empty store makes three slots, with 0 and 1 left empty.
    if (store.size() <= static_cast<std::size_t>(k)) store.resize(static_cast<std::size_t>(k) + 1);
    std::vector<EffectTable::Detection>& slot = store[static_cast<std::size_t>(k)];
    slot.insert(slot.end(), found.begin(), found.end());
}

void SimuTest::CalcuQTLSummStat()
{
    // The replicate count is passed beside the store because the store reaches just to the highest
    // replicate read; with 0 replicates it is empty.
    _QTL_stat = PowerStats::Summarise(Table::QTL, _true_QTL, _dtct_QTL, _simu_times, _env_col_n,
                                      _QTL_seen);
}

void SimuTest::CalcuEpiSummStat()
{
    _epi_stat = PowerStats::Summarise(Table::Pair, _true_epi, _dtct_epi, _simu_times, _env_col_n,
                                      _epi_seen);
}

// Prints the summaries as they stand and computes nothing, so both Calcu methods must have run
// before it.
void SimuTest::output(std::ostream& os) const
{
    os << "Summry statistic of Monte Carlo simulation of QTL mapping with " << _simu_times
       << " times \n\n";
    PowerStats::Write(os, Table::QTL, _true_QTL, _QTL_stat);
    // The epistasis block when the model prints pairs or the truth has any.
    const bool pairs = !_true_epi.empty() ||
                       std::find(_epi_seen.begin(), _epi_seen.end(), true) != _epi_seen.end();
    if (pairs) PowerStats::Write(os, Table::Pair, _true_epi, _epi_stat);
}

std::unique_ptr<AtomicOutFile> SimuTest::OpenSummary(const std::string& result_file,
                                                     const std::vector<std::string>& inputs)
{
    // An empty name is refused here with a message of its own, before it is compared with other
    // names or opened.
    if (result_file.empty()) throw "No summary file named for the power study! SimuTest";
    OutputNames::RefuseInput(result_file, "summary file", inputs);
    return std::make_unique<AtomicOutFile>(result_file);
}

void SimuTest::WriteSummary(AtomicOutFile& out)
{
    // Scoring comes before output, which reads its results, and commit comes last, so an exception
    // on the way leaves the summary uncommitted.
    CalcuQTLSummStat();
    CalcuEpiSummStat();
    output(out.stream());
    out.commit();
}
