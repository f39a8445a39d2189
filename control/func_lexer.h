// The control-file reader: cuts the control file into tokens, matches them
// against the built-in statement grammar, writes each matched token's action
// code, and lists every error with its line and a caret. main calls RunLex;
// the statement interpreter (CMO::ReadCtrFile) then walks GetTokens() and
// switches on each token's ActionCode.
#ifndef TOLVANE_CONTROL_FUNC_LEXER_H
#define TOLVANE_CONTROL_FUNC_LEXER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "control/func_errmsg.h"

// One control-file token. The list is kept in file order in CLex, so the
// "next" token of Tokens[i] is Tokens[i + 1].
struct SCom {
  // The characters as read; lower-cased unless the token begins with '"'. A
  // quoted token keeps its quotes (an unclosed one has no closing quote).
  std::string Text;
  int LineNo = 0;  // line of the first character, from 1
  int ColNo = 0;   // column of the first character, from 1; a tab counts one
  // Action code of the grammar item that matched the token; kActNone = none.
  int ActionCode = -1;
  // Text of the grammar leaf that matched the token ("inte_1_200", "=",
  // "title", ...), written with ActionCode; an integer statement takes its
  // range from it.
  std::string Leaf;
  // Error code of the grammar item the token failed; 0 = none.
  int ErrCode = 0;
  // First token of the file, and every token after a ";".
  bool StmtStart = false;
  // A quoted text that the ";" after it cut short: it has no closing quote.
  bool QuoteCut = false;
  // Text of the grammar leaf whose failure set ErrCode ("string",
  // "inte_1_200", "=", "title", ...); empty when none. The listing builds the
  // range messages from it.
  std::string Expected;
};

// ---------------------------------------------------------------- action codes
// Written by the matcher into the tokens it matched; the statement interpreter
// switches on them. A token whose item carries no code (keywords of statements
// that take values, "=", ";", "/", "[", option names followed by "=") keeps
// kActNone. Codes 50, 51, 80 and 81 are carried by no item.

constexpr int kActNone = -1;
// Input, output and filters
constexpr int kActTitle = 1;             // title = text
constexpr int kActGenotypeFile = 2;      // genotype_file = file ...
constexpr int kActSNPInfoFile = 3;       // snp_info_file = file
constexpr int kActChrX = 4;              // snp_info_file /chrx = int 1-100
constexpr int kActPedFile = 5;           // ped_file = file ...
constexpr int kActOutputFolder = 6;      // output_folder = folder
constexpr int kActExcludeSNP = 9;        // exclude_snp = file
constexpr int kActExcludeChr = 10;       // exclude_chr = int 1-50 ...
constexpr int kActMoreDetail = 14;       // more_detail (the keyword)
constexpr int kActSystem = 17;           // system = text
constexpr int kActPhased = 22;           // genotype_file /phased
constexpr int kActChmod = 29;            // chmod = int 0-777
constexpr int kActEmbryo = 38;           // embryo = file
constexpr int kActDataFormatStd = 52;    // data_format = std
constexpr int kActDataFormatCdn = 53;    // data_format = cdn
constexpr int kActDataFormatAipl = 54;   // data_format = aipl
constexpr int kActExcludeChip = 56;      // exclude_chip = int 1-10 ...
constexpr int kActMapScale = 58;         // map_scale = num 0.1-5.
constexpr int kActHapLibFile = 62;       // hap_lib_file = file ...
constexpr int kActHapLibDiplotype = 63;  // hap_lib_file /diplotype
constexpr int kActHapLibMr = 64;         // hap_lib_file /mr = num 0.0-0.9
constexpr int kActRemoveParent = 84;     // ped_file /remove_parent = int 0-10 ...
// Family imputation
constexpr int kActMinSegmLenFam = 13;      // min_segm_len_fam = num 0.5-50. ...
constexpr int kActTurnoffFam = 15;         // turnoff_fam (the keyword)
constexpr int kActAddUngen = 18;           // add_ungen (the keyword)
constexpr int kActMinFsize = 19;           // add_ungen /min_fsize = int 2-1000
constexpr int kActOutputMinFsize = 20;     // add_ungen /output_min_fsize = int 4-1000
constexpr int kActSaveSep = 21;            // add_ungen /save_sep
constexpr int kActOutputMinCallRate = 35;  // add_ungen /output_min_call_rate = num 0-1.
constexpr int kActPedDepth = 46;           // ped_depth = int 0-20
constexpr int kActMinNprgImp = 47;         // min_nprg_imp = int 4-100000
constexpr int kActMinNsibImp = 48;         // min_nsib_imp = int 1-100000
constexpr int kActMinNprgHap = 49;         // min_nprg_hap = int 1-100000
constexpr int kActPhaseIter = 59;          // phase_iter = int 1-40
constexpr int kActTrimSegmFam = 66;        // trim_segm_fam = num 0.0-0.3
constexpr int kActRemoveMerr = 78;         // remove_merr (the keyword)
// Population imputation
constexpr int kActSwClose = 8;            // sw: the "]" closing a window
constexpr int kActTurnoffPop = 16;        // turnoff_pop (the keyword)
constexpr int kActRefCount = 37;          // ref = int 0-100000
constexpr int kActRefFile = 39;           // ref = file ...
constexpr int kActSwChip = 40;            // sw = chip (int 1-10)
constexpr int kActSwSize = 41;            // sw window size (int 2-20000 or 5-20000)
constexpr int kActSwOverlap = 42;         // sw window overlap (num 0.0-0.95)
constexpr int kActSwSimilarity = 43;      // sw window similarity (num 0.5-1)
constexpr int kActRefMale = 44;           // ref /male
constexpr int kActRefFemale = 45;         // ref /female
constexpr int kActSaveHapLibSegm = 55;    // save_hap_lib_segm (the keyword)
constexpr int kActSubsegm = 65;           // subsegm = int 2-10000 ...
constexpr int kActRefParent = 67;         // ref /parent
constexpr int kActTrimSegmPop = 68;       // trim_segm_pop = num 0.0-0.3
constexpr int kActRefFam = 70;            // ref /fam
constexpr int kActSkipChip = 71;          // skip_chip = int 0-10 ...
constexpr int kActSaveHapInfoSegm = 72;   // save_hap_info_segm (the keyword)
constexpr int kActSwMaxSize = 73;         // sw_max_size = int 4-500000 ...
constexpr int kActSwMinSize = 74;         // sw_min_size = int 2-1000 ...
constexpr int kActSwShrinkFactor = 75;    // sw_shrink_factor = num 0.02-0.5 ...
constexpr int kActSwOverlapList = 76;     // sw_overlap = num 0.01-0.95 ...
constexpr int kActSwSimilarityList = 77;  // sw_similarity = num 0.75-1 ...
constexpr int kActTargetFile = 85;        // target = file ...
constexpr int kActTargetChip = 87;        // target = int 0-10 ...
constexpr int kActRandomFill = 88;        // random_fill (the keyword)
constexpr int kActGPThresh = 90;          // gp_thresh = num 0.0-1.0
constexpr int kActNe = 94;                // ne = int 20-50000 ...
constexpr int kActResetUHapFile = 95;     // reset_uhap_before_pop = file ...
constexpr int kActResetUHapChip = 96;     // reset_uhap_before_pop = int 0-10 ...
// Outputs
constexpr int kActSaveGenotype = 11;         // save_genotype (the keyword)
constexpr int kActSavePartial = 12;          // save_partial (the keyword)
constexpr int kActSaveCrossover = 30;        // save_crossover (the keyword)
constexpr int kActSaveHapLib = 60;           // save_hap_lib (the keyword)
constexpr int kActSaveHapLibDiplotype = 61;  // save_hap_lib /diplotype
constexpr int kActImpVsOrg = 100;            // imp_vs_org (the keyword)
// Options of parentage_test (the keyword itself carries no code)
constexpr int kActPTErtM = 7;             // /ert_m = num 0.0001-0.2
constexpr int kActPTOff = 23;             // /off
constexpr int kActPTErtMm = 24;           // /ert_mm = num 0.0001-0.2
constexpr int kActPTErtI = 25;            // /ert_i = num 0.0001-0.6
constexpr int kActPTErtS = 26;            // /ert_s = num 0.0001-0.2
constexpr int kActPTFindMatchMp = 27;     // /find_match_mp
constexpr int kActPTFindMatchUgp = 28;    // /find_match_ugp
constexpr int kActPTChip = 31;            // /chip = int 1-10
constexpr int kActPTSNPListFile = 32;     // /chip = file
constexpr int kActPTFindIdentical = 33;   // /find_identical
constexpr int kActPTFindMatchCnflt = 36;  // /find_match_cnflt
constexpr int kActPTRemoveConflict = 57;  // /remove_conflict
constexpr int kActPTExit = 69;            // /exit
constexpr int kActPTPseudoPedOff = 92;    // /pseudo_ped_off
constexpr int kActPTSavePp = 93;          // /save_pp
constexpr int kActPTTargetChip = 97;      // /target = int 1-10 ...
constexpr int kActPTTargetFile = 98;      // /target = file ...
constexpr int kActPTErtPp = 99;           // /ert_pp = num 0.0001-0.2
// Jobs and outside programs
constexpr int kActNJob = 34;           // njob = int 1-200
constexpr int kActRunBeagle = 79;      // run_beagle (the keyword)
constexpr int kActJavaOptions = 82;    // java_options = text
constexpr int kActToolOptions = 83;    // beagle_, impute2_ or pedimpute_options = text
constexpr int kActRunImpute2 = 86;     // run_impute2 (the keyword)
constexpr int kActRunPedImpute = 89;   // run_pedimpute (the keyword)
constexpr int kActNJobParentage = 91;  // njob_parentage = int 1-200

// The control-file reader. One object per run; it owns the token list, the
// grammar text, the matcher state and (as its base) the error table. Not
// copyable: nothing else ever needs a second copy of the token list.
class CLex : public CErrMsg {
 public:
  CLex() = default;
  CLex(const CLex&) = delete;
  CLex& operator=(const CLex&) = delete;

  // Set by main before RunLex; opened as written.
  std::string CtrFileName;

  // Reads and tokenizes the control file, builds the grammar and matches the
  // tokens against it. When any token is in error every error is listed on
  // standard error and the process ends with exit status 1; otherwise the
  // token list stays for the statement interpreter.
  void RunLex();

  // The token list in file order, for the statement interpreter.
  const std::vector<SCom>& GetTokens() const { return Tokens; }
  // Releases the tokens, the grammar text and the error table.
  void ReleaseCtrMem();

  // Lists one error: "Line %d : " and the message, the caller's format on
  // standard error, the source line of the token and (caret set) a caret
  // under its column. With stop set, adds the two closing lines and ends the
  // process with exit status 1. Code -1 lists nothing.
  void PrintError(const SCom& tok, bool caret, bool stop, int code, const char* fmt, ...)
      __attribute__((format(printf, 6, 7)));

  // The steps of RunLex, public so that each can be checked on its own.
  // Tokenizes CtrFileName into the token list (replacing any earlier list).
  void ReadCtrFile();
  // Builds the grammar text into GramBuf; returns its length.
  int MakeUpGramBuf();
  // Runs the matcher from the first token over the whole grammar; only the
  // tokens' ActionCode, Leaf, ErrCode and Expected change. Needs MakeUpGramBuf.
  void MatchGrammar();
  // Lists every token that holds an error, in token order; returns ErrCount.
  int ListErrors();

  // The grammar text (empty before MakeUpGramBuf).
  const std::string& GetGramBuf() const { return GramBuf; }
  // Concatenates the pieces (ended by an empty piece) without blanks, tabs
  // and line feeds into GramBuf; returns its length.
  int AddToGram(const char* const* pieces);

  // The leaf test: "string", "nume_min_max", "inte_min_max", else equality.
  static bool MyTokenCmp(const std::string& text, const std::string& leaf);
  // min and max of a nume_/inte_ leaf; aborts on a leaf without two '_'.
  static void GetTokenMinMax(const std::string& leaf, double& lo, double& hi);
  // The message made up from a failed "string", nume_ or inte_ leaf; false
  // (msg untouched) for any other leaf.
  static bool GetSelfErrMsg(const std::string& leaf, std::string& msg);

 private:
  static constexpr std::size_t kNoToken = static_cast<std::size_t>(-1);

  // One item of an item list of the grammar, as read by the matcher.
  struct SGramItem {
    int Type = 0;
    int Action = kActNone;
    int Err = 1;
    std::size_t Body = 0;  // position in GramBuf after the item's "{"
    bool Matched = false;
  };

  // The steps of MyLexer over one item list, and its state.
  enum class EStep { Top, Try, Matched, Next, Repeat, EndOfPass, FinalCheck };
  struct SPass {
    std::vector<SGramItem> Items;
    std::size_t Entry = 0;  // the cursor when the list was entered
    std::size_t K = 0;      // the item in hand
    int Hits = 0;           // matches in the current pass
    bool Repeat = false;
  };

  bool MyLexer(std::size_t list_pos);
  EStep StepTop(SPass& p) const;
  EStep StepTryGroup(SPass& p);
  EStep StepTryLeaf(SPass& p);
  EStep StepMatched(SPass& p) const;
  EStep StepNext(SPass& p) const;
  EStep StepRepeat(SPass& p) const;
  EStep StepEndOfPass(SPass& p) const;
  bool FinalCheck(const SPass& p);
  std::vector<SGramItem> ReadItemList(std::size_t list_pos) const;
  // The grammar character at pos; '\0' past the end.
  char GramAt(std::size_t pos) const;
  bool IsGroupBody(std::size_t body) const;
  // Leaf text from body up to its closing brace; aborts on a group body.
  std::string GetCommand(std::size_t body) const;
  // Position of the brace closing the one at open (GramBuf.size() if none).
  std::size_t GetClosingBracket(std::size_t open) const;
  void ClearErrorsFromCursor();
  // The first token of the statement that holds token tok (tok < size).
  std::size_t StatementStart(std::size_t tok) const;
  // True when the statement that starts at start was ended by a ";" inside
  // quotes: a quoted text of it was cut by a ";" and a double quote follows
  // later on that line (without one, the closing quote was simply left out).
  bool StatementHoldsSemicolonInQuotes(std::size_t start) const;
  // True when a token from tok on, on the line of token tok - 1, is quoted.
  bool QuoteFollowsOnLine(std::size_t tok) const;
  // True when no token after tok in its statement holds an error.
  bool IsLastErrorOfStatement(std::size_t tok) const;
  // Reads line line_no of the control file with its line end; false when the
  // file is shorter.
  bool ReadSourceLine(int line_no, std::string& line) const;

  std::vector<SCom> Tokens;
  std::string GramBuf;
  std::size_t Cursor = kNoToken;    // next token to match
  std::size_t FirstErr = kNoToken;  // earliest token in error not matched since
  int ErrCount = 0;
};

#endif  // TOLVANE_CONTROL_FUNC_LEXER_H
