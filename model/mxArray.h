// Bounds-checked growable arrays: the storage of every collection in the program.
//
// The growth rules are fixed and deliberately non-geometric: SetSize reallocates to n + 10
// when n > capacity - 2, Append to size + 11 when size > capacity - 3, AppendAll to
// size + m + 10. The numeric stages rely on which elements survive a resize, so these rules
// are part of the contract, not an implementation detail.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "model/mxFatal.h"

template <typename T>
class mxArrayBase {
    // Blocks of plain values (numbers, complex values, the element records) come from malloc,
    // so a block can be handed to code that resizes it in place (the factorisation grows the
    // packed matrix into a full one without a second copy); other types use new[].
    static constexpr bool kPlainBlock =
        std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value;

public:
    int32_t size = 0;
    int32_t capacity = 0;
    T* data = nullptr;

    mxArrayBase() = default;

    // Single-value array: size 1, capacity 11.
    explicit mxArrayBase(const T& v) {
        mx_alloc(11);
        capacity = 11;
        data[0] = v;
        size = 1;
    }

    mxArrayBase(std::initializer_list<T> values) {
        int32_t n = static_cast<int32_t>(values.size());
        if (n > 0) {
            mx_alloc(n + 10);
            capacity = n + 10;
            for (const T& v : values) data[size++] = v;
        }
    }

    // Copies get capacity = size + 10 (element tables use CopyKeepingCapacity instead).
    mxArrayBase(const mxArrayBase& other) { CopyFrom(other, other.size + 10); }

    mxArrayBase(mxArrayBase&& other) noexcept
        : size(other.size), capacity(other.capacity), data(other.data) {
        other.size = 0;
        other.capacity = 0;
        other.data = nullptr;
    }

    mxArrayBase& operator=(const mxArrayBase& other) {
        if (this != &other) CopyFrom(other, other.size + 10);
        return *this;
    }

    mxArrayBase& operator=(mxArrayBase&& other) noexcept {
        if (this != &other) {
            FreeBlock(data);
            size = other.size;
            capacity = other.capacity;
            data = other.data;
            other.size = 0;
            other.capacity = 0;
            other.data = nullptr;
        }
        return *this;
    }

    ~mxArrayBase() { FreeBlock(data); }

    // Deep copy that also takes over the source's capacity (the dataset's element tables).
    void CopyKeepingCapacity(const mxArrayBase& other) {
        if (this != &other) CopyFrom(other, other.capacity);
    }

    // Frees the block and allocates exactly n fresh elements; size and capacity untouched.
    void mx_alloc(int32_t n) {
        if (!(n >= 0)) mxFatal("mx_alloc : size>=0");
        FreeBlock(data);
        data = nullptr;
        if (n > 0) data = AllocBlock(n);
    }

    // Makes the capacity at least n without changing size or the elements held: readers that
    // know the final count up front append without the step-by-step regrowth.
    void Reserve(int32_t n) {
        if (n > capacity) Grow(n);
    }

    // Hands the block to the caller (a malloc block of capacity elements); the array is left
    // empty. AdoptBlock takes such a block back.
    T* ReleaseBlock() {
        static_assert(kPlainBlock, "only blocks of plain values can be released");
        T* block = data;
        data = nullptr;
        size = 0;
        capacity = 0;
        return block;
    }
    void AdoptBlock(T* block, int32_t newSize, int32_t newCapacity) {
        static_assert(kPlainBlock, "only blocks of plain values can be adopted");
        if (!(newSize >= 0 && newSize <= newCapacity)) mxFatal("mxArrayBase::AdoptBlock : 0<=size<=capacity");
        FreeBlock(data);
        data = block;
        size = newSize;
        capacity = newCapacity;
    }

    T& At(int32_t k) {
        if (!(k >= 0 && k < size)) mxFatal("mxArrayBase::At : k>=0 & k<size");
        return data[k];
    }
    const T& At(int32_t k) const {
        if (!(k >= 0 && k < size)) mxFatal("mxArrayBase::At : k>=0 & k<size");
        return data[k];
    }
    T& operator[](int32_t k) { return At(k); }
    const T& operator[](int32_t k) const { return At(k); }

    void SetSize(int32_t n) {
        if (!(n >= 0)) mxFatal("mxArrayBase::SetSize : n>=0");
        if (n > 0 && n > capacity - 2) Grow(n + 10);
        size = n;
    }

    // SetSize followed by writing v into every element (the stages' "size and zero").
    void Resize(int32_t n, const T& v) {
        SetSize(n);
        Fill(n, v);
    }

    void Append(const T& v) {
        if (size > capacity - 3) {
            T copy = v;  // v may live in this array's block
            Grow(size + 11);
            data[size++] = copy;
            return;
        }
        data[size++] = v;
    }

    void AppendAll(const mxArrayBase& other) {
        const int32_t m = other.size;
        if (m <= 0) return;
        if (&other == this) {
            mxArrayBase copy(other);
            AppendAll(copy);
            return;
        }
        if (size + m > capacity - 2) Grow(size + m + 10);
        for (int32_t i = 0; i < m; ++i) data[size + i] = other.data[i];
        size += m;
    }

    static mxArrayBase Concat(const mxArrayBase& a, const mxArrayBase& b) {
        mxArrayBase r;
        r.AppendAll(a);
        r.AppendAll(b);
        return r;
    }

    mxArrayBase Times(int32_t k) const {
        if (!(k > 0)) mxFatal("mxArrayBase::Times : k>0");
        return Repeat(k);
    }

    friend mxArrayBase operator*(const mxArrayBase& a, int32_t k) {
        if (!(k > 0)) mxFatal("mxArrayBase::operator* : k>0");
        return a.Repeat(k);
    }

    // Arithmetic progression start, start + step, ... with (end - start)/step + 1 elements,
    // the count truncated toward zero (floating point for doubles, integer division for ints).
    void MakeRange(T start, T end, T step) {
        int32_t count = RangeCount(start, end, step);
        if (!(count >= 0)) mxFatal("mxArrayBase::MakeRange : sz>=0");
        if (count >= capacity) {
            mx_alloc(count + 10);
            capacity = count + 10;
        }
        size = count;
        for (int32_t i = 0; i < count; ++i) data[i] = static_cast<T>(start + step * static_cast<T>(i));
    }

    void Remove(int32_t k) {
        if (!(k >= 0 && k < size)) mxFatal("mxArrayBase::Remove : k>=0 & k<size");
        // Each later element is assigned down by one; moved, so that removing a dataset from a
        // long list does not deep-copy every dataset after it. The vacated last slot is past
        // size and holds nothing meaningful.
        for (int32_t i = k; i + 1 < size; ++i) data[i] = std::move(data[i + 1]);
        --size;
    }

    mxArrayBase GetPart(int32_t k, int32_t l) const {
        if (!(k >= 0 && k < size && l >= 0 && l < size))
            mxFatal("mxArrayBase::GetPart : k>=0 & k<size & l>=0 & l<size");
        mxArrayBase r;
        for (int32_t i = k; i <= l; ++i) r.Append(data[i]);
        return r;
    }

    T Sum() const {
        if (!(size > 0)) mxFatal("mxArrayBase::Sum : size>0");
        // Two interleaved partial sums, then the odd remainder.
        T s0 = T(), s1 = T();
        int32_t i = 0;
        for (; i + 1 < size; i += 2) {
            s0 = s0 + data[i];
            s1 = s1 + data[i + 1];
        }
        T s = s0 + s1;
        if (i < size) s = s + data[i];
        return s;
    }

    T Max() const {
        if (!(size > 0)) mxFatal("mxArrayBase::Max : size>0");
        T m = data[0];
        for (int32_t i = 1; i < size; ++i)
            if (data[i] > m) m = data[i];
        return m;
    }

    void Fill(int32_t n, const T& v) {
        for (int32_t i = 0; i < n; ++i) At(i) = v;
    }

    mxArrayBase& operator/=(double d) {
        for (int32_t i = 0; i < size; ++i) data[i] = data[i] / d;
        return *this;
    }

    bool IsEmpty() const { return size == 0; }

private:
    void CopyFrom(const mxArrayBase& other, int32_t newCapacity) {
        T* block = newCapacity > 0 ? AllocBlock(newCapacity) : nullptr;
        for (int32_t i = 0; i < other.size; ++i) block[i] = other.data[i];
        FreeBlock(data);
        data = block;
        size = other.size;
        capacity = newCapacity;
    }

    // Reallocates to newCapacity keeping the first size elements.
    void Grow(int32_t newCapacity) {
        T* block = AllocBlock(newCapacity);
        // Every caller grows beyond size; the bound also tells the compiler so.
        const int32_t keep = size < newCapacity ? size : newCapacity;
        // The old block is freed right after, so its elements are moved: the same values for
        // plain elements, and no deep copy of every dataset when the dataset list grows.
        int32_t i = 0;
        for (; i + 3 < keep; i += 4) {
            block[i] = std::move(data[i]);
            block[i + 1] = std::move(data[i + 1]);
            block[i + 2] = std::move(data[i + 2]);
            block[i + 3] = std::move(data[i + 3]);
        }
        for (; i < keep; ++i) block[i] = std::move(data[i]);
        FreeBlock(data);
        data = block;
        capacity = newCapacity;
    }

    // n elements, default-initialised as new T[n] would leave them.
    static T* AllocBlock(int32_t n) {
        if constexpr (kPlainBlock) {
            void* raw = std::malloc(sizeof(T) * static_cast<size_t>(n));
            if (!raw) throw std::bad_alloc();
            T* block = static_cast<T*>(raw);
            for (int32_t i = 0; i < n; ++i) new (block + i) T;
            return block;
        } else {
            return new T[static_cast<size_t>(n)];
        }
    }
    static void FreeBlock(T* block) {
        if constexpr (kPlainBlock)
            std::free(block);
        else
            delete[] block;
    }

    mxArrayBase Repeat(int32_t k) const {
        mxArrayBase r;
        r.AppendAll(*this);
        const int32_t n = size;
        if (k > 1 && n > 0) {
            int64_t total = static_cast<int64_t>(k) * n;
            if (total > r.capacity - 2) r.Grow(static_cast<int32_t>(total + 10));
            for (int32_t rep = 1; rep < k; ++rep)
                for (int32_t i = 0; i < n; ++i) r.data[r.size++] = data[i];
        }
        return r;
    }

    static int32_t RangeCount(T start, T end, T step) {
        if constexpr (std::is_floating_point<T>::value) {
            double c = (static_cast<double>(end) - static_cast<double>(start)) /
                           static_cast<double>(step) +
                       1.0;
            if (!(c > -2147483648.0 && c < 2147483647.0)) return -1;
            return static_cast<int32_t>(std::trunc(c));
        } else {
            return static_cast<int32_t>((end - start) / step + 1);
        }
    }
};

using mxIntArray = mxArrayBase<int32_t>;
using mxDoubleArray = mxArrayBase<double>;

// Float array built from doubles, each rounded to single precision; capacity n + 10.
class mxFloatArray : public mxArrayBase<float> {
public:
    mxFloatArray() = default;
    template <typename... Values>
    explicit mxFloatArray(int32_t n, Values... values) {
        if (!(n > 0)) mxFatal("mxFloatArray::mxFloatArray(...) : sz>0");
        const std::array<double, sizeof...(values)> v{static_cast<double>(values)...};
        mx_alloc(n + 10);
        capacity = n + 10;
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(sizeof...(values)); ++i)
            data[size++] = static_cast<float>(v[i]);
    }
};
