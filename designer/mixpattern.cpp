/*
 * Finds a linear blend that was built from separate clamped nodes and names its three operands.
 * matchMix tries the two products of an addition in both orders through tryArrangement, which uses
 * oneMinus to find the inverted factor and sameExpression to check that both products use the same
 * t. It reads the compiled records without changing them.
 */
#include "designer/mixpattern.h"

#include "designer/compilednode.h"
#include "designer/funcargnode.h"
#include "designer/node.h"
#include "designer/vecnode.h"

namespace Designer {

namespace {

// Both inputs connected, both from output slot 0 of their producers.
bool bothFromSlot0(const CompiledNode& rec) {
  if(rec.inputs.size() < 2)
    return false;
  for(size_t i = 0; i < 2; ++i)
    if(rec.inputs[i].producer == nullptr || rec.inputs[i].connection.prodSlot != 0)
      return false;
  return true;
}

// Once this holds, both inputs have a producer, so in() may be called for 0 and 1 and its result
// dereferenced.
bool isClampedOp(const CompiledNode* rec, NodeKind kind) {
  return rec != nullptr && rec->node != nullptr && rec->node->kind() == kind && rec->node->clampResult() &&
         bothFromSlot0(*rec);
}

CompiledNode* in(const CompiledNode* rec, size_t i) { return rec->inputs[i].producer; }

// sub(1, t'): returns t' or null.
CompiledNode* oneMinus(const CompiledNode* rec) {
  if(!isClampedOp(rec, NodeKind::Sub))
    return nullptr;
  const Node* one = in(rec, 0)->node;
  // A null node also ends here, since dynamic_cast of a null pointer gives null.
  const auto* vec = dynamic_cast<const VecNode*>(one);
  if(vec == nullptr)
    return nullptr;
  // A Vec1 has to hold 1 in the first component and 0 in the others, a Vec4 1 in all four; a Vec4
  // of (1, 0, 0, 0) does not count as one.
  const bool isOne = (one->kind() == NodeKind::Vec1 && vec->value == Vec4{1, 0, 0, 0}) ||
                     (one->kind() == NodeKind::Vec4 && vec->value == Vec4{1, 1, 1, 1});
  return isOne ? in(rec, 1) : nullptr;
}

// TryOther means the shape did not fit, so swapping the products may still help. NoMatch is final:
// the shape fitted but the two factors differ.
enum class Arrangement { NoMatch, Match, TryOther };

// P = mul(x, t) and Q = mul(y, sub(1, t')) or mul(sub(1, t'), y).
Arrangement tryArrangement(const CompiledNode* p, const CompiledNode* q, bool handOnFromOneMinus, MixOperands& out) {
  if(!isClampedOp(p, NodeKind::Mul) || !isClampedOp(q, NodeKind::Mul))
    return Arrangement::TryOther;
  CompiledNode* x      = in(p, 0);
  CompiledNode* t      = in(p, 1);
  CompiledNode* y      = nullptr;
  // Input 1 is tried first, so mul(sub(1, a), sub(1, b)) gives t' = b and y = sub(1, a).
  CompiledNode* tPrime = oneMinus(in(q, 1));
  if(tPrime != nullptr) {
    y = in(q, 0);
  } else {
    tPrime = oneMinus(in(q, 0));
    if(tPrime == nullptr)
      return Arrangement::TryOther;
    y = in(q, 1);
  }
  if(!sameExpression(t, tPrime))
    return Arrangement::NoMatch;
  out.x = x;
  out.y = y;
  // In both calls from matchMix this picks the t found below the addition's input 0.
  out.t = handOnFromOneMinus ? tPrime : t;
  return Arrangement::Match;
}

}

bool matchMix(const CompiledNode& add, MixOperands& out) {
  if(!isClampedOp(&add, NodeKind::Add))
    return false;
  switch(tryArrangement(in(&add, 0), in(&add, 1), false, out)) {
  case Arrangement::Match:
    return true;
  case Arrangement::NoMatch:
    return false;
  case Arrangement::TryOther:
    break;
  }
  return tryArrangement(in(&add, 1), in(&add, 0), true, out) == Arrangement::Match;
}

// Two null producers are not equal, so an arithmetic operation with an unconnected input matches
// only its own record.
bool sameExpression(const CompiledNode* a, const CompiledNode* b) {
  if(a == b && a != nullptr)
    return true;
  if(a == nullptr || b == nullptr || a->node == nullptr || b->node == nullptr)
    return false;
  const NodeKind kind = a->node->kind();
  if(kind != b->node->kind())
    return false;

  // Compares inputs position by position: add(a, b) and add(b, a) count as different.
  auto sameInputs = [&](size_t count) {
    if(a->inputs.size() < count || b->inputs.size() < count)
      return false;
    for(size_t i = 0; i < count; ++i)
      if(!sameExpression(a->inputs[i].producer, b->inputs[i].producer))
        return false;
    return true;
  };

  // Kinds not listed, constants among them, are equal only as the same record, even when their
  // values agree.
  switch(kind) {
  case NodeKind::Add:
  case NodeKind::Sub:
  case NodeKind::Mul:
  case NodeKind::Div:
    return sameInputs(2);
  case NodeKind::RgbaSplit:
    return sameInputs(1);
  case NodeKind::RgbaMerge:
    return sameInputs(4);
  case NodeKind::Argument:
    return static_cast<const FuncArgNode*>(a->node)->argId == static_cast<const FuncArgNode*>(b->node)->argId;
  default:
    return false;
  }
}

}
