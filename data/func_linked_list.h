// The append and free steps shared by the store's hand-written singly linked
// lists (pedigree entries, progeny and candidate lists, the SNP list, the
// genotype list). Each list keeps its own public Count, Head and Tail; these
// helpers work on them by reference. Node is any struct with a `Node* Next`
// member. Head and Tail are null together, and only together.
#ifndef TOLVANE_DATA_FUNC_LINKED_LIST_H
#define TOLVANE_DATA_FUNC_LINKED_LIST_H

namespace linked_list {

// Links node (its Next null) after tail, or as head of an empty list, and
// counts it. Returns node.
template <typename Node>
Node* LinkAtEnd(Node* node, Node*& head, Node*& tail, int& count) {
  if (head == nullptr) {
    head = node;
  } else {
    tail->Next = node;
  }
  tail = node;
  ++count;
  return node;
}

// Deletes every node from head on (each made with new); the list is empty
// afterwards: count 0, head and tail null.
template <typename Node>
void DeleteAll(Node*& head, Node*& tail, int& count) {
  while (head != nullptr) {
    Node* next = head->Next;
    delete head;
    head = next;
  }
  count = 0;
  tail = nullptr;
}

}  // namespace linked_list

#endif  // TOLVANE_DATA_FUNC_LINKED_LIST_H
