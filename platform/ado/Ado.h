#pragma once
// Everything of the data-access stand-in in one include.
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
