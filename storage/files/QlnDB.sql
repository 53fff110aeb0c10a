-- Quillon helpdesk database for Microsoft SQL Server.
-- The program replaces the database name below by the one chosen in the
-- logon dialog and runs the batches in order; every batch can run again.
IF DB_ID(N'QuillonSQL') IS NULL CREATE DATABASE [QuillonSQL]
GO
USE [QuillonSQL]
GO
IF OBJECT_ID(N'dbo.tblPersons', N'U') IS NULL
CREATE TABLE dbo.tblPersons (
    intPersonID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblPersons PRIMARY KEY,
    strPersonName nvarchar(255) NULL,
    curRate money NULL,
    strEmail nvarchar(255) NULL
)
GO
IF OBJECT_ID(N'dbo.tblTickets', N'U') IS NULL
CREATE TABLE dbo.tblTickets (
    intTicketID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblTickets PRIMARY KEY,
    strTicketSubject nvarchar(255) NULL,
    strDescription nvarchar(max) NULL,
    intTicketType int NULL,
    strCustomerName nvarchar(255) NULL,
    strCustomerEmail nvarchar(255) NULL,
    intPriority smallint NULL,
    dteCreated datetime NULL,
    dteClosed datetime NULL,
    intAssignedTo int NULL,
    blnClosed bit NULL,
    intMinutesWorked smallint NULL,
    strCustomerPhone nvarchar(255) NULL,
    strCustomerCategory nvarchar(255) NULL,
    curRate money NULL,
    strMonthName nvarchar(255) NULL,
    strWeekdayName nvarchar(255) NULL,
    intMinutesOpen smallint NULL,
    strDescriptionHTML nvarchar(max) NULL,
    strTicketStatus nvarchar(255) NULL,
    strCustomerComment nvarchar(255) NULL,
    strTicketID nvarchar(255) NULL
)
GO
IF OBJECT_ID(N'dbo.tblTypes', N'U') IS NULL
CREATE TABLE dbo.tblTypes (
    intTicketType int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblTypes PRIMARY KEY,
    strTypeDescription nvarchar(255) NULL,
    strCategory nvarchar(255) NULL,
    intDefMin smallint NULL
)
GO
IF OBJECT_ID(N'dbo.tblCallerCategories', N'U') IS NULL
CREATE TABLE dbo.tblCallerCategories (
    intCallerCategoryID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblCallerCategories PRIMARY KEY,
    strCallerCategory nvarchar(255) NULL
)
GO
IF OBJECT_ID(N'dbo.tblStatuses', N'U') IS NULL
CREATE TABLE dbo.tblStatuses (
    intStatusID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblStatuses PRIMARY KEY,
    strStatus nvarchar(255) NULL
)
GO
IF OBJECT_ID(N'dbo.tblCallers', N'U') IS NULL
CREATE TABLE dbo.tblCallers (
    intCallerID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblCallers PRIMARY KEY,
    strFullName nvarchar(255) NULL,
    strTelephone nvarchar(255) NULL,
    strEmail nvarchar(255) NULL,
    strComment nvarchar(255) NULL,
    strCategory nvarchar(255) NULL
)
GO
IF OBJECT_ID(N'dbo.tblOtherSettings', N'U') IS NULL
CREATE TABLE dbo.tblOtherSettings (
    intSettingID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblOtherSettings PRIMARY KEY,
    strPropName nvarchar(255) NULL,
    strPropValue nvarchar(max) NULL
)
GO
IF OBJECT_ID(N'dbo.tblWork', N'U') IS NULL
CREATE TABLE dbo.tblWork (
    intWorkItemID int IDENTITY(1,1) NOT NULL CONSTRAINT PK_tblWork PRIMARY KEY,
    strPersonName nvarchar(255) NULL,
    intMinutesWorked smallint NULL,
    dteWorkedDate datetime NULL,
    strWorkDescription nvarchar(255) NULL,
    intTicketID int NULL
)
GO
