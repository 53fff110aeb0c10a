#pragma once
// The add-in's version number as fileVersion gives it: the decimal texts of
// major, minor and revision one after the other, read as a whole number
// (9, 2, 300 give 92300; 9, 10, 0 give 9100).
#include <QString>
#include <cstdint>

namespace addin {

inline int32_t fncVersionNumber(int32_t major, int32_t minor, int32_t revision)
{
    return (QString::number(major) + QString::number(minor) + QString::number(revision)).toInt();
}

}  // namespace addin
