// What chat the company allows, and the event that says it may have changed.
export {
  POLICY_EVENT,
  chatAvailable as chat_available,
  chatDmsAvailable as chat_dms_available,
} from '../policy';
