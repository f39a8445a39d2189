// The recoded pedigree (CPed): pedigree files read, checked and recoded so
// that parents come before their progeny, the identifier index, the list of
// genotyped animals with their genotyped parents (LGI), and the singly linked
// int list CLLGPrg used for progeny and candidate lists.
// Filled by the pedigree step of the run (or, without pedigree files, by the
// genotype pre-scan through CPSD::AddAtEnd and CPed::SimpleRecode); read by
// the genotype store, the imputation and the parentage test.
#ifndef TOLVANE_DATA_FUNC_PEDIGREE_H
#define TOLVANE_DATA_FUNC_PEDIGREE_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "control/Tolvane.h"
#include "support/func_mytime.h"

struct SPrgInfo;  // a parent's progeny record, built by the progeny counts

// Longest identifier of an animal (pedigree and genotype files alike); the
// identifier fields hold it with its terminating NUL.
constexpr int kMaxIDLen = 30;
constexpr int kIDField = kMaxIDLen + 1;

// Stops the run on an identifier longer than kMaxIDLen: "Trying to read ID
// with more than 30 characters! (<id>)\n", then `where`, the line that says
// where it stands (WhereInFile), when there is one.
[[noreturn]] void AbortLongID(const char* id, const std::string& where = std::string());

// One animal of the recoded pedigree. Record 0 is the unknown parent "0".
struct SRecord {
  int Code = 0;           // 1..NoAnim, equal to the record's index in CPed::Rec; parents < progeny
  int LGIIdx = 0;         // lgi_idx of the animal in CPed::LGI (1..N), 0 when not listed
  int NoPrg = 0;          // progeny in the pedigree; set by the progeny counts
  signed char Chip = -1;  // -1 no genotypes, 0 added ungenotyped, 1..10 the animal's chip
  SRecord* Sire = nullptr;        // current sire; record 0 when unknown (null in record 0)
  SRecord* Dam = nullptr;         // current dam, as Sire
  SRecord* PseudoSire = nullptr;  // the sire as read; later the pseudo pedigree
  SRecord* PseudoDam = nullptr;   // the dam as read; later the pseudo pedigree
  char ID[kIDField] = {};         // NUL-terminated, at most kMaxIDLen characters
  char Sex = 0;                   // 'm' or 'f'; 'u' in record 0 and when sexes are read alone
  SPrgInfo* PrgInfo = nullptr;    // progeny record; null until the progeny counts
};

// One pedigree entry as read; parents as identifiers ("0" unknown).
struct SPSDNode {
  char ID[kIDField] = {};
  char Sire[kIDField] = {};
  char Dam[kIDField] = {};
  char Sex = 0;  // 'm' or 'f'
  SPSDNode* Next = nullptr;
};

// The pedigree entries in reading order. Owns its nodes.
class CPSD {
 public:
  CPSD() = default;
  CPSD(const CPSD&) = delete;
  CPSD& operator=(const CPSD&) = delete;
  ~CPSD() { FreeLS(); }

  // Appends a node holding copies of the texts; each must be at most
  // kMaxIDLen characters, else the run stops with the identifier message.
  SPSDNode* AddAtEnd(const char* id, const char* sire, const char* dam, char sex);
  // Frees every node; Count 0, Head and Tail null.
  void FreeLS();

  int Count = 0;
  SPSDNode* Head = nullptr;
  SPSDNode* Tail = nullptr;
};

// One entry of the list of genotyped animals (the animals with genotype rows).
struct SLGI {
  SRecord* Rec = nullptr;
  int SireLGI = 0;            // lgi_idx of the current sire; 0 unknown, without row, or cut
  int DamLGI = 0;             // lgi_idx of the current dam, as SireLGI
  unsigned char PopRole = 0;  // 0 none, 2 target, 3 reference (set by population imputation)
};

// One node of a CLLGPrg list.
struct SPrgNode {
  int Idx = 0;           // the value: an lgi_idx
  int NoCompatible = 0;  // candidate lists of the parentage test only
  SPrgNode* Next = nullptr;
};

// Singly linked list of int values: progeny of a parent, or pseudo-parent
// candidates of an animal. Owns its nodes; movable, not copyable.
class CLLGPrg {
 public:
  CLLGPrg() = default;
  CLLGPrg(const CLLGPrg&) = delete;
  CLLGPrg& operator=(const CLLGPrg&) = delete;
  CLLGPrg(CLLGPrg&& other) noexcept;
  CLLGPrg& operator=(CLLGPrg&& other) noexcept;
  ~CLLGPrg() { FreeLS(); }

  // Appends a node (Idx and NoCompatible 0) and returns it for the caller to fill.
  SPrgNode* AddAtEnd();
  // Removes the first node whose Idx is v; warns and changes nothing when
  // no node holds v; does nothing on an empty list.
  void Remove(int v);
  // Frees every node; Count 0, Head and Tail null.
  void FreeLS();

  int Count = 0;
  SPrgNode* Head = nullptr;
  SPrgNode* Tail = nullptr;
};

class CPed {
 public:
  CPed() = default;
  CPed(const CPed&) = delete;
  CPed& operator=(const CPed&) = delete;

  // Reads the no_ped_file files of ped_files in layout data_format, checks
  // and recodes them and prints the "Pedigree" block. Returns at once when
  // no_ped_file is 0. Every error stops the run.
  void ReadPedigreeAndRecode(int no_ped_file, const std::vector<std::string>& ped_files,
                             EDataFormat data_format);
  // Without pedigree files: one record per entry of PSD in list order, all
  // parents unknown; empties PSD. Prints nothing.
  void SimpleRecode();
  // After SimpleRecode: the sexes of the records from the pedigree files
  // (links ignored, every line checked as by the full reader). A record the
  // files do not list gets 'u' and is counted in one warning. Returns at
  // once when ped_files is empty.
  void ReadSexes(const std::vector<std::string>& ped_files, EDataFormat data_format);
  // Builds LGI from the records whose Chip is not -1 (n of them), in code
  // order, and cuts the parents of the animals on the chips flagged in
  // cut_chips[0..10]. Returns true when any chip was flagged.
  bool Get_LGI_rPed(int n, const bool* cut_chips);
  // Frees Rec, IDOrder and LGI (NoAnim keeps its value).
  void FreePed();

  // rec_idx (= code) of the animal with this identifier; 0 for "0"; -1 when
  // no record has it.
  int BinarySearchID(const char* id) const;
  // Stops the run when id, a genotyped animal the records lack, is the first
  // word of a pedigree file's header line: that file was written without its
  // header and lost the animal's record to it. Nothing otherwise.
  void StopOnHeaderAnimal(const char* id) const;

  CMyTime Timer;
  CPSD PSD;                  // entries while reading; filled by the pre-scan without pedigree
  std::vector<int> IDOrder;  // rec_idx sorted by ID over places 1..NoAnim; place 0 holds 0
  int NoAnim = 0;            // records 1..NoAnim
  int NoFounder = 0;         // animals coded in generation 0
  SRecord* Rec = nullptr;    // [0..NoAnim], indexed by rec_idx
  SLGI* LGI = nullptr;       // [0..N], indexed by lgi_idx; entry 0 all zero

 private:
  // Steps of the reader (entries, founders, generations, records, report).
  void ReadPedFile(const std::string& name, EDataFormat data_format);
  void AddPedLine(const char* name, int line_no, char* line, EDataFormat data_format);
  bool HeaderReadsAsRecord(const std::string& header) const;
  void StopOnHeaderReadAsRecord() const;
  void StopOnHeaderNamingARecord() const;
  void RebuildPSDIdx();
  int BinarySearchPSD(const char* id) const;
  void QSortPSD(int lo, int hi);
  void QSortPSD_SireID(int lo, int hi, int* idx);
  void QSortPSD_DamID(int lo, int hi, int* idx);
  void FindFounders();
  int AddMissingParents(bool dam_pass);
  void MakeRecords();
  void CodeByGeneration();
  void StopOnPedigreeLoop() const;
  void QSortCode(SRecord* rec, int lo, int hi);
  void LinkParents();
  void CheckParentSex() const;
  void IDQuickSort(int lo, int hi, SRecord* rec, int* idx);
  void MakeIDOrder();
  void FreeWork();
  void PrintPedStat() const;

  char Line[2000] = {};
  std::vector<SPSDNode*> PSDIdx;  // entries sorted by ID over places 1..NoAnim
  std::vector<int> SireIdx;       // per record: sire's place in PSDIdx, then its code
  std::vector<int> DamIdx;        // per record: dam's place in PSDIdx, then its code
  std::vector<int> Generation;    // per place of PSDIdx: -2 not yet coded
  std::unordered_map<std::string_view, SPSDNode*> ReadIDs;  // entries by ID while reading
  // The header line of each pedigree file read (not aipl, which has none),
  // kept to tell a file written without it.
  struct SPedHeader {
    std::string File;
    std::string Line;
  };
  std::vector<SPedHeader> Headers;
  std::vector<SRecord> RecStore;  // storage behind Rec
  std::vector<SLGI> LGIStore;     // storage behind LGI
};

#endif  // TOLVANE_DATA_FUNC_PEDIGREE_H
