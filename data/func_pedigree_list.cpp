// The two hand-written singly linked lists of the pedigree store: the
// pedigree entries as read (CPSD) and the int lists of progeny and parent
// candidates (CLLGPrg).
#include <cstring>
#include <utility>

#include "data/func_linked_list.h"
#include "data/func_pedigree.h"
#include "support/func_utilities.h"

namespace {

// Copies an identifier into a fixed field; a longer one stops the run.
void CopyID(char* field, const char* id) {
  const size_t len = strlen(id);
  if (len > static_cast<size_t>(kMaxIDLen)) AbortLongID(id);
  memcpy(field, id, len + 1);
}

}  // namespace

void AbortLongID(const char* id, const std::string& where) {
  Abort("Trying to read ID with more than %d characters! (%s)\n%s", kMaxIDLen, id, where.c_str());
}

// ---------------------------------------------------------------- CPSD

SPSDNode* CPSD::AddAtEnd(const char* id, const char* sire, const char* dam, char sex) {
  auto* node = new SPSDNode;
  CopyID(node->ID, id);
  CopyID(node->Sire, sire);
  CopyID(node->Dam, dam);
  node->Sex = sex;
  return linked_list::LinkAtEnd(node, Head, Tail, Count);
}

void CPSD::FreeLS() { linked_list::DeleteAll(Head, Tail, Count); }

// ---------------------------------------------------------------- CLLGPrg

// Starts empty and takes the nodes over by the move assignment.
CLLGPrg::CLLGPrg(CLLGPrg&& other) noexcept { *this = std::move(other); }

CLLGPrg& CLLGPrg::operator=(CLLGPrg&& other) noexcept {
  if (this != &other) {
    FreeLS();
    Count = std::exchange(other.Count, 0);
    Head = std::exchange(other.Head, nullptr);
    Tail = std::exchange(other.Tail, nullptr);
  }
  return *this;
}

SPrgNode* CLLGPrg::AddAtEnd() { return linked_list::LinkAtEnd(new SPrgNode, Head, Tail, Count); }

void CLLGPrg::Remove(int v) {
  if (Count == 0 || Head == nullptr) return;
  SPrgNode* before = nullptr;
  SPrgNode* node = Head;
  while (node != nullptr && node->Idx != v) {
    before = node;
    node = node->Next;
  }
  if (node == nullptr) {
    Warn("Warning - Broken progeny list!\n");
    return;
  }
  if (before == nullptr) {
    Head = node->Next;
  } else {
    before->Next = node->Next;
  }
  if (node == Tail) Tail = before;
  --Count;
  delete node;
}

void CLLGPrg::FreeLS() { linked_list::DeleteAll(Head, Tail, Count); }
