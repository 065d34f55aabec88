/*
 * Holds every sentence the server answers with as a string_view constant, grouped by feature; fill
 * puts one value in place of a sentence's "{}".
 */
#pragma once
// Every sentence the team server answers with, in one place.
#include <string>
#include <string_view>

namespace velora::team::msg {

// ---- Requests
inline constexpr std::string_view kNotFound = "Not found.";
inline constexpr std::string_view kMethodNotAllowed = "That method is not allowed here.";
inline constexpr std::string_view kForeignHost = "This server does not answer to that host name.";
inline constexpr std::string_view kBodyTooLarge = "The request body is too large.";
// This refuses a body that is not an object. kBodyFieldType is for one field of the wrong JSON
// type; required in jobs_store.cpp throws that with 400 for a present field that is neither null
// nor a string.
inline constexpr std::string_view kBodyNotObject = "The request body must be a JSON object.";
inline constexpr std::string_view kBodyFieldType = "A field of the request has the wrong type.";
inline constexpr std::string_view kInternal = "The server could not answer that request.";
// This tells the person to try again, so it suits only a refusal that leaves nothing half done.
inline constexpr std::string_view kBusy = "The server is busy. Try again in a moment.";
// Both storage sentences promise nothing was saved, so they may only answer a write that did not
// commit. They differ only in the cause they name: a full disk here, an unwritable data folder in
// kStorageReadOnly.
inline constexpr std::string_view kStorageFull =
    "The server's storage is full, so nothing was saved. Ask your administrator to free space "
    "on the server.";
inline constexpr std::string_view kStorageReadOnly =
    "The server cannot write to its storage, so nothing was saved. Ask your administrator to "
    "check the server's data folder.";
inline constexpr std::string_view kInjected = "Injected fault.";

// ---- Sessions
inline constexpr std::string_view kNotSignedIn = "You are not signed in.";
inline constexpr std::string_view kSessionEnded = "Your session has ended. Please sign in again.";
// One sentence covers a used and an expired ticket, and either way the cure is a new ticket.
inline constexpr std::string_view kStreamTicketSpent =
    "This stream ticket has been used or has expired. Ask for a new one.";

// ---- Set-up and sign-up
inline constexpr std::string_view kAlreadySetUp = "This server has already been set up.";
inline constexpr std::string_view kNotSetUp = "This server has not been set up yet.";
// This promises a minimum of 12 characters, so the length check must use the same number.
inline constexpr std::string_view kPasswordRule =
    "Use a password of at least 12 characters. A short phrase of three or four words is "
    "stronger than a short jumble.";
// The short form of the same 12-character rule; keep it in step with kPasswordRule.
inline constexpr std::string_view kForcedPasswordRule = "Use at least 12 characters.";
inline constexpr std::string_view kNameRequired = "Enter your name.";
inline constexpr std::string_view kEmailInvalid = "Enter a valid email address.";
inline constexpr std::string_view kSignupClosed =
    "This team only allows accounts created by an administrator.";
// {} is the list of domains, each with its "@".
inline constexpr std::string_view kDomainRefused =
    "This server only accepts email addresses ending in {}.";
inline constexpr std::string_view kEmailBanned =
    "That email address cannot be used to join this team.";
inline constexpr std::string_view kEmailTaken =
    "An account with that email address already exists.";
inline constexpr std::string_view kSignupPending =
    "Your account has been created and is waiting for an administrator to approve it.";

// ---- Sign-in
inline constexpr std::string_view kBadLogin =
    "That email address and password were not recognised.";
inline constexpr std::string_view kAccountPending =
    "Your account is waiting for an administrator to approve it.";
inline constexpr std::string_view kAccountSuspended =
    "This account has been suspended. Ask your team administrator.";
// This sends the person back to the start of sign-in, not to the step that failed.
inline constexpr std::string_view kChallengeInvalid =
    "This sign-in has expired. Please sign in again.";
inline constexpr std::string_view kWrongStep = "That step does not belong to this sign-in.";
inline constexpr std::string_view kPasswordUnchanged =
    "The new password must be different from the old one.";

// ---- Two-factor
inline constexpr std::string_view kMfaMethodUnknown =
    "Choose an authenticator app or emailed codes.";
inline constexpr std::string_view kEmailUnavailable =
    "Emailed codes are not available on this server. Use an authenticator app instead.";
inline constexpr std::string_view kDestinationRefused =
    "Codes can only be sent to the email address of your account.";
inline constexpr std::string_view kCodeWrong = "That code is not right. Try again.";
// Unlike kCodeWrong, which invites another try, this ends the sign-in.
inline constexpr std::string_view kTooManyAttempts = "Too many wrong codes. Please sign in again.";
inline constexpr std::string_view kNoEmailCode = "This sign-in does not use emailed codes.";
inline constexpr std::string_view kMfaNotEnabled = "Two-factor sign-in is not turned on.";
inline constexpr std::string_view kMfaAlreadyOn = "Two-factor sign-in is already turned on.";
inline constexpr std::string_view kMfaRequired =
    "Your company requires two-factor sign-in, so it cannot be turned off.";
// This is the subject of kMfaMail. The "about ten minutes" there must match the lifetime given to
// the code.
inline constexpr std::string_view kMfaSubject = "Your Velora sign-in code";
// {} is the code.
inline constexpr std::string_view kMfaMail =
    "Your sign-in code is {}. It expires in about ten minutes. If you did not try to sign in, "
    "change your password.";

// ---- Password reset
inline constexpr std::string_view kResetSent =
    "If an account exists for that email, we've sent a 6-digit code.";
// This is the counterpart of kResetSent when no code can be mailed, as when Mailer::available is
// false. It points to an administrator instead of promising a code.
inline constexpr std::string_view kResetNoMail =
    "This server cannot send email, so no code can be sent. Ask your team administrator to set a "
    "new password for you.";
// The "3 per hour" here must match the limit applied to reset mails.
inline constexpr std::string_view kResetTooMany =
    "Up to 3 codes can be sent per hour. Try again later.";
// One sentence covers a wrong code and an expired one, so the answer does not tell which.
inline constexpr std::string_view kResetCodeWrong =
    "That code is not right or has expired. Ask for a new one.";
// This is the subject of kResetMail, whose "15 minutes" must match the reset code's lifetime.
inline constexpr std::string_view kResetSubject = "Your Velora password reset code";
// {} is the code.
inline constexpr std::string_view kResetMail =
    "Your password reset code is {}. It lasts 15 minutes. If you did not ask for it, ignore this "
    "message.";

// ---- Account
inline constexpr std::string_view kDisplayNameRequired = "Your display name cannot be empty.";
// The 500 characters here must match the limit applied to the text about a person.
inline constexpr std::string_view kBioTooLong = "Keep the text about you to 500 characters.";
inline constexpr std::string_view kDobInvalid = "Enter the date of birth as a date.";
inline constexpr std::string_view kPictureRefused = "Choose a PNG, JPEG or WebP image.";
inline constexpr std::string_view kPictureTooLarge = "That picture is too large.";
inline constexpr std::string_view kFieldTooLong = "One of the fields is too long.";
inline constexpr std::string_view kCurrentPasswordWrong = "Your current password is not right.";

// ---- Boards
inline constexpr std::string_view kNoBoard = "That project does not exist or was deleted.";
inline constexpr std::string_view kNoBoardAccess = "You do not have access to this project.";
inline constexpr std::string_view kReadOnlyRole =
    "Your role on this project lets you view it but not change it.";
inline constexpr std::string_view kBoardManagersOnly =
    "Only the project's owner or an administrator can do that.";
inline constexpr std::string_view kCannotCreateBoards =
    "Your role does not let you create projects.";
inline constexpr std::string_view kNoWorkspace = "You are not a member of that workspace.";
inline constexpr std::string_view kBadVisibility =
    "Visibility must be private, workspace or company.";
// The 500 edits promised here must match the count the edit check uses.
inline constexpr std::string_view kTooManyEdits = "Send at most 500 cell edits in one request.";
inline constexpr std::string_view kEditsRequired = "Send the edits as a list.";
inline constexpr std::string_view kCellNotOnBoard = "That item is not on this project.";
inline constexpr std::string_view kSinceRequired = "Give since as a whole number.";
inline constexpr std::string_view kUnknownTemplate = "That template does not exist.";
inline constexpr std::string_view kCheckoutGone = "That check-out does not exist.";
// The reason is required because it goes to the audit trail, as the sentence tells the person.
inline constexpr std::string_view kReleaseReasonRequired =
    "Give a reason — it is written to the audit trail.";
inline constexpr std::string_view kOwnerMustBeActive = "Choose an active person as the new owner.";
inline constexpr std::string_view kNameRequiredBoard = "Enter a name.";
// 255 characters is the same figure as kCvNameMax in jobs_store.h.
inline constexpr std::string_view kFileNameBad = "Give the file a name of at most 255 characters.";
// {} is the field ("currency"), then its limit in characters ("16", "200,000").
inline constexpr std::string_view kTextTooLong = "The {} is too long: keep it to {} characters.";
// This answers a name that becomes empty only after its folders and control characters are taken
// out.
inline constexpr std::string_view kFileNameEmpty =
    "Give the file a name: nothing is left of this one once its folders and control characters "
    "are taken out.";
inline constexpr std::string_view kFileDataBad = "The file's data must be base64.";
inline constexpr std::string_view kAdminsOnly = "Only an administrator can do that.";

// ---- Board documents and scrum documents
inline constexpr std::string_view kDocKindBad = "A document kind is one to 40 lower-case letters.";
inline constexpr std::string_view kDocTextBad = "Send the document as JSON text.";
inline constexpr std::string_view kScrumDocBad = "Send the scrum document as an object.";
inline constexpr std::string_view kRevisionBad = "Give the revision as a whole number.";
// This promises the change was not saved, so it belongs only to a write refused before commit.
inline constexpr std::string_view kDocChangedFirst =
    "Someone else changed this first. Your change was not saved.";

// ---- Forum
inline constexpr std::string_view kForumOff = "The forum is switched off for this company.";
inline constexpr std::string_view kForumAdminsPost =
    "Only administrators can start threads in this forum.";
inline constexpr std::string_view kForumModeratorsOnly = "Only a community moderator can do that.";
inline constexpr std::string_view kForumAuthorOnly = "Only the author can change this post.";
inline constexpr std::string_view kForumEditWindow = "The time for editing this post has passed.";
inline constexpr std::string_view kThreadGone = "That thread no longer exists.";
inline constexpr std::string_view kReplyGone = "That reply no longer exists.";
inline constexpr std::string_view kThreadLocked = "This thread is locked.";
inline constexpr std::string_view kThreadTitle = "Give the thread a title.";
inline constexpr std::string_view kThreadBody = "Write something in the first post.";
inline constexpr std::string_view kReplyBody = "Write a reply first.";
inline constexpr std::string_view kForumCategory = "Choose one of the forum's categories.";
// "Different" means duplicate options do not count toward the 2 to 10.
inline constexpr std::string_view kPollOptions = "A poll needs between 2 and 10 different options.";
inline constexpr std::string_view kNoPoll = "This thread has no poll.";
inline constexpr std::string_view kPollChoice =
    "Choose options of this poll (one, unless it takes more).";
// These are the only vote values, -1, 0 and 1, and the two things a vote may be on.
inline constexpr std::string_view kVoteInvalid = "A vote is -1, 0 or 1 on a thread or a reply.";

// ---- Jobs
inline constexpr std::string_view kJobGone = "That job no longer exists.";
inline constexpr std::string_view kCannotPostJobs = "Your role does not let you post jobs.";
inline constexpr std::string_view kJobPosterOnly =
    "Only the person who posted this job can do that.";
inline constexpr std::string_view kJobRemoveRefused =
    "Only the person who posted this job or an administrator can delete it.";
// required in jobs_store.cpp throws this when a field is missing, null or blank after trimming.
inline constexpr std::string_view kJobFieldsRequired = "Fill in every field of the job.";
// 200 and 10,000 are kJobShortMax and kJobLongMax from jobs_store.h; change them together.
inline constexpr std::string_view kJobFieldTooLong =
    "Keep the short fields of a job to 200 characters and the long ones to 10,000.";
// job_fields throws this when day_of_date cannot read the closing date.
inline constexpr std::string_view kClosingDateBad = "Enter the closing date as a date.";
inline constexpr std::string_view kClosingDatePast = "Choose a closing date from today on.";
// A job counts as closed when its poster closed it or its closing day is before today, as
// JobRow::is_closed is computed.
inline constexpr std::string_view kJobClosed = "This job is no longer taking applications.";
inline constexpr std::string_view kAlreadyApplied = "You have already applied for this job.";
inline constexpr std::string_view kNotApplied = "You have not applied for this job.";
inline constexpr std::string_view kApplicationGone = "That application no longer exists.";
inline constexpr std::string_view kAboutRequired =
    "Please tell them about you and why you'd be a good fit.";
inline constexpr std::string_view kExperienceRequired = "Please describe your experience.";
// 5,000 is kAboutMax in jobs_store.h.
inline constexpr std::string_view kAboutTooLong = "Keep the introduction to 5,000 characters.";
// 8,000 is kExperienceMax in jobs_store.h.
inline constexpr std::string_view kExperienceTooLong = "Keep the experience to 8,000 characters.";
inline constexpr std::string_view kCvRequired = "Please upload your C.V.";
inline constexpr std::string_view kCvType =
    "Please choose a PDF or Word document (.pdf, .doc or .docx).";
// kCvMaxBytes is 10,485,760, which is 10 × 1,048,576, so "10 MB" here means binary megabytes.
inline constexpr std::string_view kCvTooLarge = "Your C.V. must be 10 MB or smaller.";
// {} is the job's title.
inline constexpr std::string_view kJobApplicationTitle = "New application for {}";
// {} is the applicant's name.
inline constexpr std::string_view kJobApplicationBody = "{} applied.";

// ---- People and presence
inline constexpr std::string_view kNoPerson = "That person is not in this team.";
inline constexpr std::string_view kNotYourself = "You cannot connect with yourself.";
inline constexpr std::string_view kBadConnectionAction =
    "Answer with accept, decline, block or remove.";
inline constexpr std::string_view kNoRequestToAnswer = "There is no request from that person.";
inline constexpr std::string_view kBadPresence = "Presence must be online, away, busy or offline.";
// {} is the requester's name.
inline constexpr std::string_view kConnectionRequested = "{} wants to connect with you";
// {} is the name of the person who accepted.
inline constexpr std::string_view kConnectionAccepted = "{} accepted your connection request";

// ---- Workspaces and members
inline constexpr std::string_view kNoSuchWorkspace = "That workspace does not exist.";
inline constexpr std::string_view kWorkspaceManagersOnly =
    "Only the workspace owner or a company admin can do that.";
inline constexpr std::string_view kWorkspaceNameRequired = "Enter a name for the workspace.";
inline constexpr std::string_view kWorkspaceVisibility = "Visibility must be public or private.";
inline constexpr std::string_view kDefaultWorkspaceFixed =
    "The default workspace holds everyone and cannot be changed that way.";
inline constexpr std::string_view kCannotCreateWorkspaces =
    "Your role does not let you create workspaces.";
inline constexpr std::string_view kBadCover = "Choose a cover from the catalogue or an image.";
inline constexpr std::string_view kBadRole =
    "The role must be viewer, commenter, editor, admin or owner.";
// This narrows the five roles of kBadRole to the two a new workspace member may get.
inline constexpr std::string_view kInviteRoleWorkspace =
    "New members can be given view or edit access only.";
inline constexpr std::string_view kInviteRoleBoard =
    "People can be added with view, comment or edit access only.";
inline constexpr std::string_view kLastOwner = "A project needs at least one owner.";
inline constexpr std::string_view kNotAMember = "That person is not a member.";

// ---- Access requests
inline constexpr std::string_view kBadWantRole = "Ask for view, comment or edit access.";
inline constexpr std::string_view kAlreadyHaveAccess = "You already have that access.";
inline constexpr std::string_view kNoAccessRequest = "That request does not exist.";
inline constexpr std::string_view kRequestAnswered = "That request has already been answered.";
inline constexpr std::string_view kNoteTooLong = "Keep the note to 1,000 characters.";
// The team role caps what any project grants, so a project's owner cannot lift it.
inline constexpr std::string_view kTeamRoleCapsAsk =
    "Your team role is {}, which no project's owner can raise. Ask a team administrator to "
    "change your team role.";
// {} is the person's team role. The sentence promises the request stays open, so code answering
// with it must leave the request unanswered.
inline constexpr std::string_view kTeamRoleCapsGrant =
    "Their team role is {}, so this access would not let them change anything. Ask a team "
    "administrator to change their team role; the request stays open until then.";
// ---- Chat
inline constexpr std::string_view kChatOff = "Chat is turned off for this company.";
inline constexpr std::string_view kChatDmsOff = "Direct messages are turned off for this company.";
inline constexpr std::string_view kChatNoConversation = "That conversation does not exist.";
inline constexpr std::string_view kChatNotMember = "You are not a member of this conversation.";
inline constexpr std::string_view kChatNoMessage = "That message does not exist.";
inline constexpr std::string_view kChatNameRequired = "Give it a name.";
inline constexpr std::string_view kChatBadKind = "A conversation is a group or a channel.";
inline constexpr std::string_view kChatChannelsByModerators =
    "Only an administrator or a moderator can create a company channel.";
inline constexpr std::string_view kChatCannotJoin = "That conversation is private.";
inline constexpr std::string_view kChatSelfDm = "Pick someone other than yourself.";
inline constexpr std::string_view kChatDmClosed =
    "A direct message is just the two of you. Start a group to bring more people in.";
// The four choices named here must match the history values the chat code accepts.
inline constexpr std::string_view kChatBadHistory = "History must be all, days30, days7 or new.";
inline constexpr std::string_view kChatEmpty = "Write a message first.";
inline constexpr std::string_view kChatTooLong = "That message is too long.";
inline constexpr std::string_view kChatBadReply =
    "The message replied to is not in this conversation.";
inline constexpr std::string_view kChatOwnEditsOnly = "You can only edit your own messages.";
inline constexpr std::string_view kChatDeleteRefused =
    "Only its author or a moderator can delete this message.";
inline constexpr std::string_view kChatDeleted = "That message was deleted.";
inline constexpr std::string_view kChatBadEmoji = "Pick one emoji.";
inline constexpr std::string_view kChatBadNumber = "Give the number as a whole number.";
inline constexpr std::string_view kNoItem = "That item no longer exists.";

// ---- Announcements, tasks, item comments
inline constexpr std::string_view kPostersOnly =
    "Only owners and administrators can post announcements.";
inline constexpr std::string_view kAnnouncementTitleNeeded = "Give the announcement a title.";
inline constexpr std::string_view kTaskTitleNeeded = "Give the task a title.";
inline constexpr std::string_view kTaskCreatorOnly =
    "Only the person who sent this task can change it.";
// {} is the name of the person who sent the task.
inline constexpr std::string_view kTaskSent = "{} sent you a task";
// {} is the name of the person who wrote the update.
inline constexpr std::string_view kTaskMention = "{} mentioned you in a task update";
inline constexpr std::string_view kUpdateNeeded = "Write something first.";
inline constexpr std::string_view kCommentAuthorOnly =
    "Only the person who wrote this comment can change it.";
inline constexpr std::string_view kCommentDeleted = "That comment has been deleted.";
inline constexpr std::string_view kRepliesNotResolved =
    "Only a comment that starts a thread can be resolved.";

// ---- Mail delivery
inline constexpr std::string_view kNoMailRoute = "No mail server is set up on this server.";
inline constexpr std::string_view kSmtpHost = "Enter the mail server's name.";
// The range is 1 to 65535; SmtpSettings in mail.h defaults the port to 587.
inline constexpr std::string_view kSmtpPort = "The port must be a number from 1 to 65535.";
// These match the starttls, tls and none values of SmtpSettings::security in mail.h.
inline constexpr std::string_view kSmtpSecurity = "Security must be STARTTLS, TLS or none.";
inline constexpr std::string_view kSmtpFrom = "Enter the address mail is sent from.";
// Credentials are refused with security none, since they would otherwise travel unencrypted.
inline constexpr std::string_view kSmtpPlainCredentials =
    "A username and password are only sent over STARTTLS or TLS.";
inline constexpr std::string_view kDeliveryFromEnvironment =
    "These email settings come from the server's environment and cannot be changed here.";
inline constexpr std::string_view kSmtpNoStartTls =
    "The mail server does not offer STARTTLS, so nothing was sent. Choose TLS or another port.";
inline constexpr std::string_view kSmtpUntrusted =
    "The mail server's certificate is not trusted, so nothing was sent.";
inline constexpr std::string_view kDeliveryTestMethod = "Only email delivery can be tested.";
inline constexpr std::string_view kTestMailSubject = "Velora test message";
inline constexpr std::string_view kTestMailText =
    "This is a test message from your Velora team server. Sign-in codes sent by email will "
    "arrive the same way.";

// ---- Server backups
inline constexpr std::string_view kBackupUnknown = "That backup is not known to this server.";
inline constexpr std::string_view kBackupNotGood =
    "That backup did not finish, so there is nothing to download.";
inline constexpr std::string_view kBackupFileMissing =
    "That backup's file is no longer on the server.";

// ---- Team administration
inline constexpr std::string_view kOwnersOnly = "Only an owner can do that.";
inline constexpr std::string_view kLastActiveOwner = "The team needs at least one active owner.";
inline constexpr std::string_view kNotYourOwnAccount = "You cannot change your own account here.";
inline constexpr std::string_view kBadStatus = "The status must be active or suspended.";
inline constexpr std::string_view kNotPending = "That person is not waiting for approval.";
inline constexpr std::string_view kNotBanned = "That address is not banned.";
inline constexpr std::string_view kBadSignupMode = "Sign-up must be open, approval or closed.";
inline constexpr std::string_view kRemovedUserName = "Removed user";
// {} is the field's name and range.
inline constexpr std::string_view kPolicyRange = "The value of {} is out of range.";
inline constexpr std::string_view kNoDevice = "That computer is not known to this server.";
inline constexpr std::string_view kBrandingField =
    "Send one of logo_dark, logo_light, icon or name.";
inline constexpr std::string_view kBrandingImage =
    "Use a PNG, JPEG, WebP, SVG or GIF image as a data URL.";
// The 1 MB here must match the size limit on branding images.
inline constexpr std::string_view kBrandingTooLarge = "Please use an image under 1 MB.";
inline constexpr std::string_view kAccountRemoved = "That account has been removed.";

// ---- Board covers
inline constexpr std::string_view kCoverBoardNeeded = "Say which project the cover is for.";
inline constexpr std::string_view kCoverImage =
    "Use a PNG, JPEG, WebP or GIF picture as a data URL, or a cover from the catalogue.";
// The 1.5 MB here must match the size limit on cover pictures.
inline constexpr std::string_view kCoverTooLarge = "Please use a cover picture under 1.5 MB.";
inline constexpr std::string_view kCoverPicturesTooMany =
    "Ask for at most 10 cover pictures at a time.";

// ---- Control API
inline constexpr std::string_view kBadFixture = "Unknown fixture.";
inline constexpr std::string_view kUserUnknown = "No such user.";

// The sentence with its "{}" replaced by `value`.
inline std::string fill(std::string_view sentence, std::string_view value) {
  // Only the first "{}" is replaced. kTextTooLong has two, so fill(fill(kTextTooLong, "currency"),
  // "16") gives "The currency is too long: keep it to 16 characters." The second call searches the
  // whole text again, including the value inserted first.
  const size_t at = sentence.find("{}");
  // A sentence with no "{}" comes back unchanged and `value` is dropped.
  if (at == std::string_view::npos) return std::string(sentence);
  // For example, fill(kJobApplicationTitle, "Designer") copies "New application for ", appends
  // "Designer", then appends the empty rest.
  std::string out(sentence.substr(0, at));
  out += value;
  // at + 2 skips the two characters of "{}".
  out += sentence.substr(at + 2);
  return out;
}

}  // namespace velora::team::msg
